// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerlogs/request_lines.h"

namespace kestro::convert {
namespace {

constexpr std::string_view LineEnd = "\r\n";

std::string_view MailerName(Mailer mailer) { return mailer == Mailer::Binkd ? "binkd" : "ifcico"; }

// "+ HH:MM:SS  ": twelve columns; a time that is not HH:MM:SS is padded or
// cut so that the columns stay.
std::string TimePrefix(const Session& session) {
  // Cut to 8 bytes here and padded to 8 below: "9:05" becomes "9:05" and four spaces, so the
  // prefix is 2 + 8 + 2 = 12 columns.
  std::string time = PlainText(std::string_view(session.requestTime).substr(0, 8));
  time.resize(8, ' ');
  return "+ " + time + "  ";
}

}  // namespace

std::optional<FtnAddress> RequesterOf(const Session& session) {
  if (session.requester) return session.requester;
  if (!session.addresses.empty()) return session.addresses.front();
  return std::nullopt;
}

std::string WhyUnwritable(const Session& session) {
  std::optional<FtnAddress> requester = RequesterOf(session);
  // The missing address is tested first because the zone test below needs one to look at.
  if (!requester) return "request in a session without a valid address skipped";
  if (!KestroCanAnswer(*requester)) {
    return "request from " + AddressText(*requester) +
           " skipped: KESTRO reads requesters of zones beginning with 1 to 6 only";
  }
  return "";
}

std::string RequestLines(const Session& session) {
  // Dereferenced without a test: RequesterOf gives nothing for a session with neither a requester
  // nor addresses, which WhyUnwritable has to have turned away before.
  FtnAddress requester = *RequesterOf(session);
  std::string prefix = TimePrefix(session);
  // The 12 columns of the prefix and the 7 of "SysOp: " put the name at column 20, where KESTRO
  // looks for it.
  std::string lines = prefix + "SysOp: ";
  lines += session.sysop.empty() ? NamelessSysop : std::string_view(session.sysop);
  lines += LineEnd;

  lines += prefix + "IMFILREQ " + std::string(MailerName(session.mailer)) + " [" +
           std::to_string(session.pid) + "] " + PlainText(session.requestDate) + ", " +
           std::to_string(session.requests) + (session.requests == 1 ? " request, " : " requests, ") +
           (session.passwordProtected ? "password protected" : "unprotected");
  lines += LineEnd;

  // The requester is passed apart from the list, since it may be the address the mailer answered
  // and not the first one presented.
  lines += FromLine(requester, session.addresses);
  lines += LineEnd;
  return lines;
}

}  // namespace kestro::convert
