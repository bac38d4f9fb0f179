// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/prepare_path.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/dos_name.h"
#include "platform/file_system.h"

namespace kestro {
namespace {

constexpr std::string_view CurrentDrive = "C:";
constexpr size_t MaxPreparedLength = 129;

// One component of a prepared path with the separator typed before it.
struct PathPiece {
  char separator;
  Text component;
};

struct DriveAndRest {
  std::string_view drive;  // "C:", or nothing for a network path
  std::string_view rest;
};

// Each step hands back the failure message of what it refuses; the empty
// message when it went through.
using Refusal = std::string_view;
constexpr Refusal Accepted = "";

Refusal SplitDrive(std::string_view name, DriveAndRest& split) {
  if (name.size() >= 2 && platform::IsSeparator(name[0]) &&
      platform::IsSeparator(name[1])) {
    split = {"", name};
    return Accepted;
  }
  if (name.size() >= 2 && name[1] == ':') {
    if (platform::UpperCaseAscii(name.substr(0, 1)) != CurrentDrive.substr(0, 1)) {
      return msg::DeviceUnavailable;
    }
    split = {CurrentDrive, name.substr(2)};
    return Accepted;
  }
  split = {CurrentDrive, name};
  return Accepted;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  size_t end = s.find_last_not_of(std::string_view(" \0", 2));
  return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// ".." drops the component before it, passing over empty ones.
Refusal DropLastComponent(std::vector<PathPiece>& pieces) {
  while (!pieces.empty() && pieces.back().component.empty()) pieces.pop_back();
  if (pieces.empty()) return msg::BadFileName;  // ".." at the root
  pieces.pop_back();
  return Accepted;
}

Refusal AddTypedComponent(char separator, std::string_view component,
                          std::vector<PathPiece>& pieces) {
  if (component == ".") return Accepted;
  if (component == "..") return DropLastComponent(pieces);
  std::optional<std::string> shaped =
      platform::ShapeComponent(component, platform::ComponentSource::Typed);
  if (!shaped) return msg::BadFileName;
  pieces.push_back({separator, std::move(*shaped)});
  return Accepted;
}

// `typed` begins with a separator when it is absolute; a relative one
// follows the current directory after a backslash.
Refusal AddTypedComponents(std::string_view typed, std::vector<PathPiece>& pieces) {
  char separator = '\\';
  if (!typed.empty() && platform::IsSeparator(typed.front())) {
    separator = typed.front();
    typed.remove_prefix(1);
  }
  while (true) {
    size_t end = std::min(typed.find('\\'), typed.find('/'));
    if (Refusal refused = AddTypedComponent(separator, typed.substr(0, end), pieces); !refused.empty()) {
      return refused;
    }
    if (end == std::string_view::npos) return Accepted;
    separator = typed[end];
    typed.remove_prefix(end + 1);
  }
}

Refusal Prepare(platform::FileSystem& fs, std::string_view name, Text& path) {
  DriveAndRest start;
  if (Refusal refused = SplitDrive(name, start); !refused.empty()) return refused;
  std::vector<PathPiece> pieces;
  bool relative = start.rest.empty() || !platform::IsSeparator(start.rest[0]);
  if (relative) {
    // The working directory is taken as it is, never checked as typed text.
    for (const std::string& hostName :
         platform::HostComponents(fs.CurrentDirectory())) {
      pieces.push_back({'\\', platform::DosFormOf(hostName)});
    }
  }
  Refusal refused = AddTypedComponents(platform::UpperCaseAscii(TrimTrailingBlanks(start.rest)), pieces);
  if (!refused.empty()) return refused;
  path.assign(start.drive);
  for (const PathPiece& piece : pieces) {
    path += piece.separator;
    path += piece.component;
  }
  if (pieces.empty()) path += '\\';
  return path.size() > MaxPreparedLength ? msg::BadFileName : Accepted;
}

}  // namespace

Text PreparePath(platform::FileSystem& fs, std::string_view name, Step where) {
  Text path;
  Refusal refused = Prepare(fs, name, path);
  if (!refused.empty()) StopWithFailure(refused, where);
  return path;
}

std::optional<Text> PreparedPathOrNothing(platform::FileSystem& fs, std::string_view name) {
  Text path;
  if (!Prepare(fs, name, path).empty()) return std::nullopt;
  return path;
}

}  // namespace kestro
