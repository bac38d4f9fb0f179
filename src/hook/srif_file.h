// SPDX-License-Identifier: GPL-2.0-or-later
// The request-information file (SRIF) a mailer writes for a file-request
// processor while the requesting system waits: one "Keyword value" per line,
// keywords in any case and order, lines ending in LF or CR LF. Only what the
// hook decides by is kept; unknown keywords are passed over.
//
//   Sysop Richard Walker
//   AKA 1:106/5@fidonet            one line per address, the main one first
//   AKA 2:5030/1@fidonet
//   RequestList /var/spool/ftn/inb/006a0005.req
//   ResponseList /var/spool/ftn/inb/006a0005.rsp
//   RemoteStatus UNPROTECTED       PROTECTED when the session had a password
//   SystemStatus UNLISTED
//   OurAKA 2:250/1@fidonet
//   CallerID 127.0.0.1
//
// Everything in it but the paths comes from the remote system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The most bytes of an SRIF file read: a real one is a few hundred.
inline constexpr size_t MaxSrifSize = 64 * 1024;

struct SrifFile {
  // The Sysop line's value as given; nothing without a Sysop line.
  std::optional<std::string> sysop;
  // Each AKA line's value as given, in order.
  std::vector<std::string> akas;
  // Where the mailer reads the files to send from; empty when not given.
  std::string responseList;
  bool remoteProtected = false;  // RemoteStatus PROTECTED
  bool listed = false;           // SystemStatus LISTED
  std::string ourAka;            // the address the remote called
  std::string callerId;
};

// The keywords of `text`. A keyword is the line's text up to its first
// space or tab; the value follows the spaces and tabs after it, without
// the spaces, tabs and CR at the line's end. A keyword given twice (but AKA)
// keeps its last value.
SrifFile ParseSrif(std::string_view text);

}  // namespace kestro
