// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerlogs/ifcico_log.h"

#include "mailerlogs/request_lines.h"
#include "mailerlogs/session_facts.h"

namespace kestro::convert {
namespace {

// "Mon DD HH:MM:SS ": the fixed columns before the host name.
constexpr size_t HostAt = 16;

// Tests only the separators, not that digits stand between them. The size test comes first: it
// keeps the indexes up to 15 in range and leaves at least one byte for the host.
bool HasFixedColumns(std::string_view line) {
  return line.size() > HostAt && line[3] == ' ' && line[6] == ' ' && line[9] == ':' &&
         line[12] == ':' && line[15] == ' ';
}

// "remote", padding spaces, then `label`: the aligned labels of ifcico.
bool TakeRemoteLabel(std::string_view text, std::string_view label, std::string_view& value) {
  std::string_view rest;
  if (!TakePrefix(text, "remote ", rest)) return false;
  // One space is already gone with the prefix, so "remote  address: " has one more to skip here
  // and "remote operator: " none. When only spaces follow, the result is npos, which substr would
  // answer with an exception.
  size_t padding = rest.find_first_not_of(' ');
  if (padding == std::string_view::npos) return false;
  return TakePrefix(rest.substr(padding), label, value);
}

bool IsSessionEnd(std::string_view text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9' &&
         text.find(" calls, maxrc=") != std::string_view::npos;
}

void ClassifyText(std::string_view text, IfcicoLine& parsed) {
  std::string_view rest;
  if (TakeRemoteLabel(text, "address: ", parsed.value)) {
    parsed.event = IfcicoEvent::Address;
  } else if (TakeRemoteLabel(text, "operator: ", parsed.value)) {
    parsed.event = IfcicoEvent::Operator;
  } else if (TakePrefix(text, "remote requested \"", rest)) {
    // The opening words alone do not make a file request; without the "(update" part after a
    // closing quote the event stays Other.
    if (rest.find("\" (update ") != std::string_view::npos) parsed.event = IfcicoEvent::Requested;
  } else if (TakePrefix(text, "remote gave correct password, protected ", rest)) {
    parsed.event = IfcicoEvent::Protected;
  } else if (IsSessionEnd(text)) {
    parsed.event = IfcicoEvent::End;
  }
}

}  // namespace

bool ParseIfcicoLine(std::string_view line, IfcicoLine& parsed) {
  if (!HasFixedColumns(line)) return false;
  std::string_view rest = line.substr(HostAt);
  size_t hostEnd = rest.find(' ');
  if (hostEnd == 0 || hostEnd == std::string_view::npos) return false;
  rest.remove_prefix(hostEnd + 1);
  // Each step cuts what it matched off `rest`, so the order is that of the line. A pid of 19
  // digits is refused: TakeProcessId stops after 18, and "]: " does not match the digit left over.
  if (!TakePrefix(rest, "ifcico[", rest) || !TakeProcessId(rest, parsed.pid) ||
      !TakePrefix(rest, "]: ", rest)) {
    return false;
  }
  parsed.date = line.substr(0, 6);
  parsed.time = line.substr(7, 8);
  // Reset first, as ClassifyText sets these only on a match; a reused `parsed` would otherwise
  // keep the previous line's event.
  parsed.event = IfcicoEvent::Other;
  parsed.value = {};
  ClassifyText(rest, parsed);
  return true;
}

void ApplyIfcicoLine(const IfcicoLine& line, const Place& place, SessionBook& book,
                     Warnings& warnings) {
  Session* found = book.Find(Mailer::Ifcico, line.pid);
  // A process not in the book gets a session whatever its line records; an End line then closes it
  // at once.
  Session& session = found != nullptr ? *found : book.Start(Mailer::Ifcico, line.pid, place);
  switch (line.event) {
    case IfcicoEvent::Address:
      AddPresentedAddress(line.value, place, session, warnings);
      break;
    case IfcicoEvent::Operator:
      session.sysop = CleanName(line.value);
      break;
    case IfcicoEvent::Requested:
      NoteRequest(place, line.date, line.time, session);
      break;
    case IfcicoEvent::Protected:
      session.passwordProtected = true;
      break;
    case IfcicoEvent::End:
      // `session` refers to the book's own entry, which this call erases, so nothing may use it
      // afterwards.
      book.End(Mailer::Ifcico, line.pid);
      break;
    case IfcicoEvent::Other:
      break;
  }
}

}  // namespace kestro::convert
