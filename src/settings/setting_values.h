// How the value of a setting is read, one overload for each type a member
// of Settings may have. Each takes the value as written (blanks around it
// already cut, never empty) and returns what is wrong with it in words,
// such as: is neither yes nor no; or the empty text when `value` was set.
#pragma once

#include <string>
#include <string_view>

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
// Any text, kept as written.
std::string ReadValue(std::string_view text, std::string& value);
// A path, and after blanks a domain: one word, letters, digits, "-" and "_".
std::string ReadValue(std::string_view text, NodelistSetting& value);
// answer or skip, in any case.
std::string ReadValue(std::string_view text, UnlistedSystems& value);
// A set of LegacyCharsets in any case, or none.
std::string ReadValue(std::string_view text, Charset& value);
// A path that starts with "/".
std::string ReadValue(std::string_view text, HostDirectory& value);

// The level 2 character sets a CHRS line may name for a legacy text.
inline constexpr std::string_view LegacyCharsets[] = {"CP437",  "CP850",  "CP852",   "CP862",   "CP866",   "CP1250",
                                                      "CP1251", "CP1252", "LATIN-1", "LATIN-2", "LATIN-5", "LATIN-9"};

}  // namespace kestro
