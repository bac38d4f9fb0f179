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

DriveAndRest SplitDrive(std::string_view name) {
  if (name.size() >= 2 && platform::IsSeparator(name[0]) &&
      platform::IsSeparator(name[1])) {
    return {"", name};
  }
  if (name.size() >= 2 && name[1] == ':') {
    if (platform::UpperCaseAscii(name.substr(0, 1)) != CurrentDrive.substr(0, 1)) {
      StopWithFailure(msg::DeviceUnavailable);
    }
    return {CurrentDrive, name.substr(2)};
  }
  return {CurrentDrive, name};
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  size_t end = s.find_last_not_of(std::string_view(" \0", 2));
  return s.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// ".." drops the component before it, passing over empty ones.
void DropLastComponent(std::vector<PathPiece>& pieces) {
  while (!pieces.empty() && pieces.back().component.empty()) pieces.pop_back();
  if (pieces.empty()) StopWithFailure(msg::BadFileName);  // ".." at the root
  pieces.pop_back();
}

void AddTypedComponent(char separator, std::string_view component,
                       std::vector<PathPiece>& pieces) {
  if (component == ".") return;
  if (component == "..") {
    DropLastComponent(pieces);
    return;
  }
  std::optional<std::string> shaped =
      platform::ShapeComponent(component, platform::ComponentSource::Typed);
  if (!shaped) StopWithFailure(msg::BadFileName);
  pieces.push_back({separator, std::move(*shaped)});
}

// `typed` begins with a separator when it is absolute; a relative one
// follows the current directory after a backslash.
void AddTypedComponents(std::string_view typed, std::vector<PathPiece>& pieces) {
  char separator = '\\';
  if (!typed.empty() && platform::IsSeparator(typed.front())) {
    separator = typed.front();
    typed.remove_prefix(1);
  }
  while (true) {
    size_t end = std::min(typed.find('\\'), typed.find('/'));
    AddTypedComponent(separator, typed.substr(0, end), pieces);
    if (end == std::string_view::npos) return;
    separator = typed[end];
    typed.remove_prefix(end + 1);
  }
}

}  // namespace

Text PreparePath(platform::FileSystem& fs, std::string_view name, CallSite where) {
  return LocatedAt(where, [&] {
    DriveAndRest start = SplitDrive(name);
    std::vector<PathPiece> pieces;
    bool relative = start.rest.empty() || !platform::IsSeparator(start.rest[0]);
    if (relative) {
      // The working directory is taken as it is, never checked as typed text.
      for (const std::string& hostName :
           platform::HostComponents(fs.CurrentDirectory())) {
        pieces.push_back({'\\', platform::DosFormOf(hostName)});
      }
    }
    AddTypedComponents(platform::UpperCaseAscii(TrimTrailingBlanks(start.rest)),
                       pieces);
    Text path(start.drive);
    for (const PathPiece& piece : pieces) {
      path += piece.separator;
      path += piece.component;
    }
    if (pieces.empty()) path += '\\';
    if (path.size() > MaxPreparedLength) StopWithFailure(msg::BadFileName);
    return path;
  });
}

}  // namespace kestro
