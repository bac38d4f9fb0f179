#include "mailerlogs/request_lines.h"

#include <algorithm>

namespace kestro::convert {
namespace {

constexpr std::string_view LineEnd = "\r\n";
// Twelve columns before the mark texts, so that "SysOp: " ends at column 19
// and "From " starts at column 13.
constexpr std::string_view FromIndent = "            ";

std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view MailerName(Mailer mailer) { return mailer == Mailer::Binkd ? "binkd" : "ifcico"; }

// `text` with every byte below 32 and byte 127 made a space. KESTRO reads the
// requests as DOS text, in which a CR ends a line (moving the name out of its
// column), byte 26 ends the whole text and a NUL is dropped (moving the
// columns after it); and the operator reads them on a terminal.
std::string PlainText(std::string_view text) {
  std::string plain(text);
  for (char& byte : plain) {
    unsigned char value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) byte = ' ';
  }
  return plain;
}

// "+ HH:MM:SS  ": twelve columns; a time that is not HH:MM:SS is padded or
// cut so that the columns stay.
std::string TimePrefix(const Session& session) {
  std::string time = PlainText(std::string_view(session.requestTime).substr(0, 8));
  time.resize(8, ' ');
  return "+ " + time + "  ";
}

}  // namespace

std::string CleanName(std::string_view name) {
  std::string cleaned = PlainText(name);
  std::replace(cleaned.begin(), cleaned.end(), '|', ' ');
  std::string_view kept = TrimSpaces(cleaned);
  return std::string(TrimSpaces(kept.substr(0, MaxNameLength)));
}

std::optional<FtnAddress> RequesterOf(const Session& session) {
  if (session.requester) return session.requester;
  if (!session.addresses.empty()) return session.addresses.front();
  return std::nullopt;
}

std::string WhyUnwritable(const Session& session) {
  std::optional<FtnAddress> requester = RequesterOf(session);
  if (!requester) return "request in a session without a valid address skipped";
  if (!KestroCanAnswer(*requester)) {
    return "request from " + AddressText(*requester) +
           " skipped: KESTRO reads requesters of zones beginning with 1 to 6 only";
  }
  return "";
}

std::string RequestLines(const Session& session) {
  FtnAddress requester = *RequesterOf(session);
  std::string prefix = TimePrefix(session);
  std::string lines = prefix + "SysOp: ";
  lines += session.sysop.empty() ? NamelessSysop : std::string_view(session.sysop);
  lines += LineEnd;

  lines += prefix + "IMFILREQ " + std::string(MailerName(session.mailer)) + " [" +
           std::to_string(session.pid) + "] " + PlainText(session.requestDate) + ", " +
           std::to_string(session.requests) + (session.requests == 1 ? " request, " : " requests, ") +
           (session.passwordProtected ? "password protected" : "unprotected");
  lines += LineEnd;

  lines += std::string(FromIndent) + "From " + AddressText(requester) + ",";
  std::string_view separator = " ";
  for (const FtnAddress& other : session.addresses) {
    if (other == requester) continue;
    (lines += separator) += AddressText(other);
    separator = ", ";
  }
  lines += LineEnd;
  return lines;
}

}  // namespace kestro::convert
