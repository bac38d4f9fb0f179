// SPDX-License-Identifier: GPL-2.0-or-later
#include "faults/node_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/node_dir.h"
#include "fido/stored_message.h"
#include "fido/stored_message_reader.h"
#include "runtime/text.h"

namespace kestro::faults {

namespace fs = std::filesystem;

namespace {


// Takes the text of `rest` up to `delimiter` (which must come) into `part`.
bool TakeUntil(std::string_view& rest, std::string_view delimiter, std::string_view& part) {
  // If the delimiter is missing, both `rest` and `part` stay as they were, so a caller can still
  // use what is left as the unfinished tail.
  size_t at = rest.find(delimiter);
  if (at == std::string_view::npos) return false;
  part = rest.substr(0, at);
  rest.remove_prefix(at + delimiter.size());
  return true;
}

// One leading minus is accepted, but "-" alone or an empty text is not. The cast is needed because
// isdigit is undefined for a negative char.
bool IsDecimal(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The number an address part stands for, as dispatch reads it: plain
// decimal in these tests' logs.
std::string Plain(std::string_view part) { return IsDecimal(part) ? std::to_string(std::stoi(std::string(part))) : "?"; }

}  // namespace

// "a\r\nb" gives the line "a" and the unfinished "b"; empty bytes give neither.
WorkFileLines LinesOf(std::string_view bytes) {
  WorkFileLines file;
  std::string_view line;
  while (TakeUntil(bytes, "\r\n", line)) file.lines.emplace_back(line);
  file.unfinished = bytes;
  return file;
}

// The separators are cut off in order, so "9:5/7  |EARLIER SYSOP   |" yields 9:5/7 and EARLIER
// SYSOP. Anything after the last bar refuses the entry, while an address part that is not decimal
// only becomes "?".
std::optional<System> SystemOfEntry(std::string_view entry) {
  std::string_view zone, net, node, name;
  if (!TakeUntil(entry, ":", zone) || !TakeUntil(entry, "/", net) || !TakeUntil(entry, "  |", node) ||
      !TakeUntil(entry, "   |", name) || !entry.empty()) {
    return std::nullopt;
  }
  std::string_view point;
  size_t dot = node.find('.');
  if (dot != std::string_view::npos) {
    point = node.substr(dot + 1);
    node = node.substr(0, dot);
  }
  std::string address = Plain(zone) + ":" + Plain(net) + "/" + Plain(node);
  // A point of 0 is dropped, so 2:5020/7.0 and 2:5020/7 count as one system.
  if (!point.empty() && Plain(point) != "0") address += "." + Plain(point);
  // The name takes the length limit of a stored header, so that a long one can still equal the
  // toName that AnsweredBy returns.
  return System{address, ToUpper(name).substr(0, stored_header::NameSize - 1)};
}

// The body is matched at the end of the text and the control lines are then consumed from the
// front. Any departure gives nullopt, which ReadNetmail records as an incomplete message.
std::optional<System> AnsweredBy(std::string_view message, std::string_view body, std::string_view origin) {
  std::optional<StoredMessageFields> fields = ReadStoredMessage(message);
  if (!fields || !fields->text.ends_with(body)) return std::nullopt;
  std::string_view lines = std::string_view(fields->text).substr(0, fields->text.size() - body.size());
  std::string_view destination, flags;
  if (!lines.starts_with("\x01INTL ")) return std::nullopt;
  lines.remove_prefix(6);
  if (!TakeUntil(lines, " ", destination) || !lines.starts_with(origin)) return std::nullopt;
  lines.remove_prefix(origin.size());
  // The origin was compared only as a prefix; requiring the CR here keeps 2:250/10 from matching
  // 2:250/101.
  if (!lines.starts_with('\r')) return std::nullopt;
  lines.remove_prefix(1);
  // The literals are split after \x01 because F is a hex digit and would otherwise be read into
  // the escape.
  if (!TakeUntil(lines, "\r", flags) || (flags != "\x01" "FLAGS DIR" && flags != "\x01" "FLAGS  ")) {
    return std::nullopt;
  }
  std::string address(destination);
  if (!lines.empty()) {
    std::string_view point;
    if (!lines.starts_with("\x01TOPT ") || !lines.ends_with('\r')) return std::nullopt;
    // Six bytes of prefix and the final CR are cut away: "\x01TOPT 3\r" leaves "3". A further
    // control line would end up in this text and fail the decimal check.
    point = lines.substr(6, lines.size() - 7);
    if (!IsDecimal(point)) return std::nullopt;
    address += "." + std::string(point);
  }
  return System{address, fields->toName};
}

bool LooksLikeAMessage(std::string_view name) {
  return name.size() >= 4 && ToUpper(name.substr(name.size() - 4)) == ".MSG";
}

// A directory that does not exist gives an empty result. `messages` is filled whether or not the
// body matches, so a caller that only counts files may pass an empty body.
Netmail ReadNetmail(const std::string& directory, std::string_view body, std::string_view origin) {
  Netmail netmail;
  if (!fs::is_directory(directory)) return netmail;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    bool numbered = LooksLikeAMessage(name) && IsDecimal(name.substr(0, name.size() - 4));
    if (!numbered) {
      netmail.others.push_back(name);
      continue;
    }
    netmail.messages.push_back(name);
    std::optional<System> answered = AnsweredBy(ReadHostFile(entry.path().string()), body, origin);
    if (answered) {
      netmail.answered.insert(*answered);
    } else {
      netmail.incomplete.push_back(name);
    }
  }
  return netmail;
}

void WriteNodeFiles(const std::string& directory, const FaultNode& node) {
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream out(directory + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  e2e::NodeSettings settings;
  settings.netmailDir = node.netmailDir;
  write("KESTRO.CFG", e2e::CrLf({settings.netmailDir, settings.zone, settings.net, settings.node, settings.subject,
                                 settings.fromName, settings.ownNetMatch, settings.sendDirect, ""}));
  write("MESSAGE.TXT", e2e::CrLf(AnswerLines));
  write("logfile.cfg", e2e::CrLf(node.logs));
  // The directory gets this fixed name whatever node.netmailDir says.
  fs::create_directories(directory + "/NETMAIL");
}

// A file that cannot be opened reads as empty, which lets the tests poll work files before a run
// has created them.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Duplicates collapse, and an unfinished last line or a line of another shape, such as the
// history's start line, is skipped.
std::set<System> SystemsIn(std::string_view workFile) {
  std::set<System> systems;
  for (std::string line : LinesOf(workFile).lines) {
    // As dispatch reads the line: two runs appending at once can leave a
    // run of NUL bytes in front of it, which reading drops.
    std::erase(line, '\0');
    if (std::optional<System> system = SystemOfEntry(line)) systems.insert(*system);
  }
  return systems;
}

Netmail ExpectNothingLost(const std::string& node, Allowance allowed, size_t earlierHistory) {
  for (const char* name : {"kestro.log", "kestro.msg", "log.spm"}) {
    WorkFileLines file = LinesOf(ReadHostFile(node + "/" + name));
    if (!allowed.unfinishedLine) {
      EXPECT_EQ(file.unfinished, "") << name << " ends in half a line";
    }
  }
  for (const std::string& line : LinesOf(ReadHostFile(node + "/kestro.log")).lines) {
    EXPECT_TRUE(SystemOfEntry(line)) << "a pending entry out of shape: " << line;
  }
  // The answer texts of these tests are plain CR LF lines: the body is the file.
  Netmail netmail = ReadNetmail(node + "/NETMAIL", ReadHostFile(node + "/MESSAGE.TXT"), Origin);
  EXPECT_EQ(netmail.incomplete, std::vector<std::string>{}) << "stored messages only partly written";
  for (const std::string& other : netmail.others) {
    // This holds even where temporaries are allowed: a leftover may stay, but not under a .MSG
    // name.
    EXPECT_FALSE(LooksLikeAMessage(other)) << "a tosser would take " << other << " for a message";
  }
  if (!allowed.temporaries) {
    EXPECT_EQ(netmail.others, std::vector<std::string>{}) << "temporary files left after a stop";
  }
  // `earlierHistory` is a byte offset that must fall on a line boundary; substr throws if the
  // history has become shorter than that.
  for (const System& system : SystemsIn(ReadHostFile(node + "/log.spm").substr(earlierHistory))) {
    // At least one, not exactly one: a run killed between answer and history line leaves the
    // system to be answered again by the next.
    EXPECT_GE(netmail.answered.count(system), 1u)
        << "the history holds " << system.address << " " << system.name << " without its answer";
  }
  return netmail;
}

}  // namespace kestro::faults
