// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos_name.h"

#include <algorithm>
#include <array>

namespace kestro::platform {
namespace {

// Typed and host names go through one shaping pass, ShapeComponent, which changes no case itself,
// so AliasOf upper-cases first and DosFormOf falls back on that upper-cased name when shaping
// refuses it. Matching takes another way: CellsOf lays name and pattern out in fixed cells, and
// MatchesPattern compares them position by position. Of the two path splitters, the DOS one
// returns views into the caller's text, which must outlive them, while the host one returns
// copies.
constexpr std::string_view ForbiddenCharacters = "\"+,:;<=>[]|";

bool IsForbidden(char c, ComponentSource source) {
  // Without the cast, bytes from 128 up would be negative where char is signed and be refused as
  // control characters.
  if (static_cast<unsigned char>(c) < 32 ||
      ForbiddenCharacters.find(c) != std::string_view::npos) {
    return true;
  }
  return source == ComponentSource::Host && (IsWildcard(c) || c == '\\');
}

// One field of the 11-cell layout: `width` cells from `start`, a "*" filling
// the rest of the field with "?".
void FillField(NameCells& cells, size_t start, size_t width, std::string_view part) {
  for (size_t i = 0; i < width && i < part.size(); ++i) {
    if (part[i] == '*') {
      // For A*B in the base field, i is 1 here: cells 1 to 7 become "?" and B is never read.
      std::fill(cells.begin() + start + i, cells.begin() + start + width, '?');
      return;
    }
    cells[start + i] = part[i];
  }
}

}  // namespace

NameCells CellsOf(std::string_view name) {
  NameCells cells;
  cells.fill(' ');
  size_t dot = name.find('.');
  FillField(cells, 0, MaxBaseLength, name.substr(0, dot));
  if (dot != std::string_view::npos) {
    FillField(cells, MaxBaseLength, MaxExtensionLength, name.substr(dot + 1));
  }
  return cells;
}

bool HasWildcard(std::string_view component) {
  return std::any_of(component.begin(), component.end(), IsWildcard);
}

std::string UpperCaseAscii(std::string_view s) {
  std::string upper(s);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string LowerCaseAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<std::string> ShapeComponent(std::string_view component,
                                          ComponentSource source) {
  if (component.empty()) return std::string();
  if (component.front() == '.' || component.front() == ' ') return std::nullopt;
  std::string shaped;
  int baseLength = 0;
  int extensionLength = 0;
  bool inExtension = false;
  for (char c : component) {
    // Every character counts here, also those that the extension drops.
    if (IsForbidden(c, source)) return std::nullopt;
    if (c == '.') {
      if (inExtension) return std::nullopt;
      inExtension = true;
      shaped += '.';
    } else if (!inExtension && baseLength == MaxBaseLength) {
      // The ninth character is itself the extension's first, so the count starts at 1. A later "."
      // then refuses the name, as in ABCDEFGHI.TXT.
      inExtension = true;
      shaped += '.';
      shaped += c;
      extensionLength = 1;
    } else if (!inExtension) {
      shaped += c;
      ++baseLength;
    } else if (extensionLength < MaxExtensionLength) {
      shaped += c;
      ++extensionLength;
    }
  }
  // At least one base character is present, since empty input and a leading "." returned earlier,
  // so back() is valid.
  if (shaped.back() == '.') shaped.pop_back();
  return shaped;
}

std::optional<std::string> AliasOf(std::string_view hostName) {
  // Shaping would accept the empty name and give an empty alias.
  if (hostName.empty()) return std::nullopt;
  return ShapeComponent(UpperCaseAscii(hostName), ComponentSource::Host);
}

std::string DosFormOf(std::string_view hostName) {
  std::optional<std::string> alias = AliasOf(hostName);
  return alias ? *alias : UpperCaseAscii(hostName);
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  NameCells nameCells = CellsOf(name);
  NameCells patternCells = CellsOf(pattern);
  for (size_t i = 0; i < nameCells.size(); ++i) {
    // Only the pattern's "?" is wild; one in `name` is an ordinary character.
    if (patternCells[i] != '?' && patternCells[i] != nameCells[i]) return false;
  }
  return true;
}

PathComponents SplitPreparedPath(std::string_view preparedPath) {
  if (preparedPath.size() >= 2 && preparedPath[1] == ':') {
    preparedPath.remove_prefix(2);
  }
  PathComponents path;
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < preparedPath.size() && !IsSeparator(preparedPath[end])) ++end;
    std::string_view component = preparedPath.substr(start, end - start);
    if (end == preparedPath.size()) {
      // C:\BBS\LOG.SPM ends here with BBS in `directories` and LOG.SPM as `last`; the empty
      // component before the first separator was skipped.
      path.last = component;
      return path;
    }
    if (!component.empty()) path.directories.push_back(component);
    start = end + 1;
  }
}

std::vector<std::string> HostComponents(std::string_view hostPath) {
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= hostPath.size()) {
    size_t end = hostPath.find('/', start);
    if (end == std::string_view::npos) end = hostPath.size();
    if (end > start) components.emplace_back(hostPath.substr(start, end - start));
    // After the final component this is size + 1, which ends the loop.
    start = end + 1;
  }
  return components;
}

}  // namespace kestro::platform
