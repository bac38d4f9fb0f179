// SPDX-License-Identifier: GPL-2.0-or-later
// The rules of DOS 8.3 names, shared by the preparation of typed names and by
// the host side that shows each host directory entry under an 8.3 alias.
//
// A component is one step of a path between separators ("\" or "/"). Its
// 8.3 shape has a base of at most 8 characters and an optional extension of at
// most 3 after one ".". A host name gets the alias that the same shaping gives
// its upper-cased form, or none when the shaping refuses it (such an entry is
// hidden from every lookup). Only the ASCII letters a-z change case here: DOS
// upper-cases a name's a-z and keeps every other byte.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestro::platform {

inline constexpr int MaxBaseLength = 8;
inline constexpr int MaxExtensionLength = 3;

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }
inline bool IsWildcard(char c) { return c == '*' || c == '?'; }
bool HasWildcard(std::string_view component);

std::string UpperCaseAscii(std::string_view s);
std::string LowerCaseAscii(std::string_view s);

// Where a component comes from: typed by the user (wildcards allowed) or read
// from a host directory (wildcards and "\" refused: a DOS name never holds them).
enum class ComponentSource { Typed, Host };

// The 8.3 shape of `component`, which must already be upper-cased: a ninth
// base character not preceded by "." starts the extension (ABCDEFGHIJ becomes
// ABCDEFGH.IJ), extension characters past the third are dropped, and a "."
// with nothing after it is dropped (FOO. is FOO, as DOS reads it).
// nullopt when the component is refused: it begins with "." or a space, it
// holds a control character or one of " + , : ; < = > [ ] |, or a "." follows
// the start of its extension. The empty component is kept as it is.
std::optional<std::string> ShapeComponent(std::string_view component,
                                          ComponentSource source);

// The upper-case 8.3 alias of a host directory entry; nullopt when it has
// none. abcdefghij is ABCDEFGH.IJ, binkley.logfile is BINKLEY.LOG, .profile
// and a+b have none.
std::optional<std::string> AliasOf(std::string_view hostName);

// How a host directory shows in a DOS path: its alias, or where it has none
// its name upper-cased (a working directory such as my+node is MY+NODE).
std::string DosFormOf(std::string_view hostName);

// The 11 cells that a name fills in a DOS directory entry, which
// MatchesPattern compares: 8 of base and 3 of extension, each padded with
// spaces, a "*" filling the rest of its field with "?". Two names without
// wildcards match each other exactly when their cells are equal.
using NameCells = std::array<char, MaxBaseLength + MaxExtensionLength>;
NameCells CellsOf(std::string_view name);

// Whether the 8.3 name `name` matches `pattern` the way the DOS file system
// matches: both are laid out as 8 base and 3 extension cells padded with
// spaces, "*" fills the rest of its field with "?", and "?" matches any cell,
// a padding space included. So "*" alone matches only names without an
// extension, A?.TXT matches A.TXT and AB.TXT, and A*B.TXT equals A*.TXT.
bool MatchesPattern(std::string_view name, std::string_view pattern);

// The components of a prepared DOS path after its drive. Empty components
// (two separators in a row) are passed over, except an empty last one: it
// stands for the directory itself, the path having ended in a separator.
struct PathComponents {
  std::vector<std::string_view> directories;
  std::string_view last;
};
PathComponents SplitPreparedPath(std::string_view preparedPath);

// The components of an absolute host path, in order, without empty ones.
std::vector<std::string> HostComponents(std::string_view hostPath);

}  // namespace kestro::platform
