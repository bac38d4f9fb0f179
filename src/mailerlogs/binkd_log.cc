// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerlogs/binkd_log.h"

#include "mailerlogs/request_lines.h"
#include "mailerlogs/session_facts.h"

namespace kestro::convert {
namespace {

// "M DD Mon HH:MM:SS [": the fixed columns before the process id.
constexpr size_t PidAt = 19;

bool HasFixedColumns(std::string_view line) {
  // The length test comes first and makes the fixed positions valid. Only the separators are
  // checked, as in "+ 23 Dec 23:29:07 [1234] text"; the day, month and digits are taken as they
  // stand.
  return line.size() > PidAt && line[1] == ' ' && line[4] == ' ' && line[8] == ' ' &&
         line[11] == ':' && line[14] == ':' && line[17] == ' ' && line[18] == '[';
}

// The file name of "NAME (..." at the front of `text`.
std::string_view FileNameBeforeDetails(std::string_view text) {
  size_t open = text.find(" (");
  // Without details the name comes back empty, so a line of another shape is not taken for a
  // file's.
  return open == std::string_view::npos ? std::string_view() : text.substr(0, open);
}

// The last item of "NAME (a, b, ADDR)".
std::string_view LastDetail(std::string_view text) {
  if (text.empty() || text.back() != ')') return {};
  text.remove_suffix(1);
  // Searching from the back skips the size and speed: "9c473a88.req (21, 21.00 CPS,
  // 1:106/5@fidonet)" gives "1:106/5@fidonet".
  size_t comma = text.rfind(", ");
  return comma == std::string_view::npos ? std::string_view() : text.substr(comma + 2);
}

void ClassifyText(std::string_view text, BinkdLine& parsed) {
  // Most lines are none of these; their first byte tells them apart cheaply.
  constexpr std::string_view FirstBytes = "BiczaprdZ";
  if (text.empty() || FirstBytes.find(text.front()) == std::string_view::npos) return;
  std::string_view rest;
  if (TakePrefix(text, "BEGIN, ", rest)) {
    parsed.event = BinkdEvent::Begin;
  } else if (TakePrefix(text, "incoming session with ", rest)) {
    parsed.event = BinkdEvent::IncomingSession;
  } else if (TakePrefix(text, "call to ", rest)) {
    parsed.event = BinkdEvent::Call;
  } else if (TakePrefix(text, "outgoing session with ", rest)) {
    parsed.event = BinkdEvent::OutgoingSession;
  } else if (text == "ZYZ" || TakePrefix(text, "ZYZ ", parsed.value)) {
    // A bare "ZYZ" is also a sysop line, with the value still empty from ParseBinkdLine.
    parsed.event = BinkdEvent::Sysop;
  } else if (TakePrefix(text, "addr: ", rest)) {
    // A refused address carries a suffix in parentheses after a space.
    if (rest.find(' ') == std::string_view::npos) {
      // A refused address never gets here: its event stays Other, and ApplyBinkdLine then leaves
      // the session alone.
      parsed.event = BinkdEvent::Address;
      parsed.value = rest;
    }
  } else if (TakePrefix(text, "pwd protected session", rest)) {
    parsed.event = BinkdEvent::Protected;
  } else if (TakePrefix(text, "rcvd: ", rest)) {
    if (IsRequestFileName(FileNameBeforeDetails(rest))) {
      parsed.event = BinkdEvent::RequestReceived;
      parsed.value = LastDetail(rest);
    }
  } else if (TakePrefix(text, "already have ", rest)) {
    // No value is set, because the last detail of this line is the file's size and not an address.
    if (IsRequestFileName(FileNameBeforeDetails(rest))) parsed.event = BinkdEvent::RequestKept;
  } else if (TakePrefix(text, "done (", rest)) {
    parsed.event = BinkdEvent::Done;
  }
}

void ApplyToSession(const BinkdLine& line, const Place& place, Session& session,
                    Warnings& warnings) {
  switch (line.event) {
    case BinkdEvent::Sysop:
      session.sysop = CleanName(line.value);
      break;
    case BinkdEvent::Address:
      AddPresentedAddress(line.value, place, session, warnings);
      break;
    case BinkdEvent::Protected:
      session.passwordProtected = true;
      break;
    case BinkdEvent::RequestReceived:
      NoteRequest(place, line.date, line.time, session);
      // Only a session without a requester takes one, so a later request in the same session does
      // not replace the address already held.
      if (!session.requester) session.requester = ValidAddress(line.value, place, warnings);
      break;
    case BinkdEvent::RequestKept:
      // This line names no address, so the request is noted and the requester left as it is.
      NoteRequest(place, line.date, line.time, session);
      break;
    default:
      break;
  }
}

}  // namespace

bool ParseBinkdLine(std::string_view line, BinkdLine& parsed) {
  if (!HasFixedColumns(line)) return false;
  std::string_view rest = line.substr(PidAt);
  // Takes the process id and then the closing bracket off the front, leaving the text to classify.
  // After a false return `parsed` may be partly filled and must not be used.
  if (!TakeProcessId(rest, parsed.pid) || !TakePrefix(rest, "] ", rest)) return false;
  parsed.date = line.substr(2, 6);
  parsed.time = line.substr(9, 8);
  // ClassifyText sets only what it recognises, so both fields are reset first. Otherwise a
  // `parsed` reused from line to line would carry over the event or value of an earlier line.
  parsed.event = BinkdEvent::Other;
  parsed.value = {};
  ClassifyText(rest, parsed);
  return true;
}

void ApplyBinkdLine(const BinkdLine& line, const Place& place, SessionBook& book,
                    Warnings& warnings) {
  switch (line.event) {
    case BinkdEvent::Other:
      return;
    case BinkdEvent::Begin:
      // Process ids can come round again under a new binkd. Without this, its lines could be added
      // to a session left open by the one before.
      book.EndAll(Mailer::Binkd);
      return;
    case BinkdEvent::IncomingSession:
    case BinkdEvent::Call:
      // The process id is the session's key: the lines that follow carry nothing else to tell
      // sessions running side by side apart.
      book.Start(Mailer::Binkd, line.pid, place);
      return;
    case BinkdEvent::OutgoingSession:
      // Continues the session of our "call to" in the same process.
      if (book.Find(Mailer::Binkd, line.pid) == nullptr) book.Start(Mailer::Binkd, line.pid, place);
      return;
    case BinkdEvent::Done:
      book.End(Mailer::Binkd, line.pid);
      return;
    default:
      // The remaining events are facts about a session, and they count only while one is open for
      // this process.
      if (Session* session = book.Find(Mailer::Binkd, line.pid)) {
        ApplyToSession(line, place, *session, warnings);
      }
  }
}

}  // namespace kestro::convert
