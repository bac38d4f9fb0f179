// SPDX-License-Identifier: GPL-2.0-or-later
// What the lines of both mailers record about a session, and the small
// pieces of reading their text that both need.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ftn/ftn_address.h"
#include "mailerlogs/diagnostics.h"
#include "mailerlogs/session_book.h"

namespace kestro::convert {

// One line of a mailer's log, as its parser reads it: the process, the
// logged date and time, and the `Event` it records with its value. The views
// point into the line.
template <typename Event>
struct MailerLine {
  int64_t pid = 0;
  std::string_view date;
  std::string_view time;
  Event event = Event::Other;
  std::string_view value;
};

// When `text` begins with `prefix`: true, and `rest` is what follows it.
bool TakePrefix(std::string_view text, std::string_view prefix, std::string_view& rest);

// Reads a process id (1 to 18 digits) from the front of `text`.
bool TakeProcessId(std::string_view& text, int64_t& pid);

// Whether `name` is a request file's: it ends in ".req", in any case.
bool IsRequestFileName(std::string_view name);

// The address of `text` (a mailer's form, "@domain" allowed); when it is no
// address, a warning at `place` and nothing.
std::optional<FtnAddress> ValidAddress(std::string_view text, const Place& place,
                                       Warnings& warnings);

// Adds an address the remote presented (ValidAddress) to the session's
// list, up to MaxAddresses (a warning at `place` for the first left out).
void AddPresentedAddress(std::string_view text, const Place& place, Session& session,
                         Warnings& warnings);

// Counts a request that arrived at `place`; the first one's place and
// clock are the ones written.
void NoteRequest(const Place& place, std::string_view date, std::string_view time,
                 Session& session);

}  // namespace kestro::convert
