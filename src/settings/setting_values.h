// SPDX-License-Identifier: GPL-2.0-or-later
// How the value of a setting is read, one overload for each type a member
// of Settings may have. Each takes the value as written (blanks around it
// already cut, never empty) and returns what is wrong with it in words,
// such as: is neither yes nor no; or the empty text when `value` was set.
#pragma once

#include <string>
#include <string_view>

#include "ftn/ftn_address.h"

namespace kestro {

// The character set an answer that is not UTF-8 is marked with in its CHRS
// line: one of the level 2 sets (CP850, CP437, LATIN-1, ...), or none.
struct Charset {
  std::string identifier = "CP850";  // upper case; empty for none
  bool operator==(const Charset&) const = default;
};

// A directory on the host, named by its absolute path.
struct HostDirectory {
  std::string path;
  bool operator==(const HostDirectory&) const = default;
};

// One of the node's own addresses (an AKA), in the network its domain
// names: zone:net/node[.point][@domain].
struct NodeAddress {
  FtnAddress address;
  std::string domain;  // as written; empty when none was given
  bool operator==(const NodeAddress&) const = default;
};

// A nodelist: a file, or the base name whose newest daily file is taken;
// and the domain of its network ("fidonet", "fsxnet"), empty when the line
// names none.
struct NodelistSetting {
  std::string path;
  std::string domain;
  bool operator==(const NodelistSetting&) const = default;
};

// What becomes of a request from a system that no list holds in a zone a
// list covers.
enum class UnlistedSystems { Skip, Answer };

// yes or no, in any case.
std::string ReadValue(std::string_view text, bool& value);
// A whole number from 1 to MaxSettingNumber, in decimal digits.
std::string ReadValue(std::string_view text, int& value);
inline constexpr int MaxSettingNumber = 99999;
// Any text, kept as written.
std::string ReadValue(std::string_view text, std::string& value);
// A path, and after blanks a domain: one word, letters, digits, "-" and "_".
std::string ReadValue(std::string_view text, NodelistSetting& value);
// answer or skip, in any case.
std::string ReadValue(std::string_view text, UnlistedSystems& value);
// A set of LegacyCharsets in any case, or none.
std::string ReadValue(std::string_view text, Charset& value);
// zone:net/node[.point][@domain]: the zone 1 or above, each number 0 to
// 32767, the domain of letters, digits, "-" and "_" (at most 32), as a
// nodelist line's.
std::string ReadValue(std::string_view text, NodeAddress& value);
// A path that starts with "/".
std::string ReadValue(std::string_view text, HostDirectory& value);

// The level 2 character sets a CHRS line may name for a legacy text.
inline constexpr std::string_view LegacyCharsets[] = {"CP437",  "CP850",  "CP852",   "CP862",   "CP866",   "CP1250",
                                                      "CP1251", "CP1252", "LATIN-1", "LATIN-2", "LATIN-5", "LATIN-9"};

}  // namespace kestro
