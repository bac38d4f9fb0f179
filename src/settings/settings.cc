// SPDX-License-Identifier: GPL-2.0-or-later
#include "settings/settings.h"

#include <map>
#include <type_traits>

#include "platform/dos_messages.h"
#include "platform/file_system.h"
#include "runtime/text.h"
#include "settings/setting_values.h"

namespace kestro {
namespace {

// Turns the bytes of a settings file into a Settings value, or into the first problem found.
// ReadSettingsFile loads the file, ParseSettings cuts it into numbered lines, and ReadSettingLine
// splits each into keyword and value. The keyword's row in the table holds a reader made for one
// member of Settings, which passes the value to the ReadValue overload for that member's type.
// Problems come back up as text, empty for none, and gain the file and line on the way.
template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

// One keyword of the file: its name, whether it may stand on many lines, and
// how its value is read into the settings (the problem in words, or empty).
struct Keyword {
  std::string_view name;
  // False makes ReadSettingLine refuse a second line with this keyword.
  bool list;
  std::string (*read)(Settings& settings, std::string_view text);
};

// The member is a template argument, so each instance is a plain function whose pointer fits in
// the constexpr table.
template <auto Member>
std::string ReadInto(Settings& settings, std::string_view text) {
  auto& member = settings.*Member;
  using Type = std::remove_reference_t<decltype(member)>;
  if constexpr (IsList<Type>::value) {
    // A list element is read into a local first, so a value with a problem never enters the list.
    typename Type::value_type value{};
    std::string problem = ReadValue(text, value);
    if (problem.empty()) member.push_back(std::move(value));
    return problem;
  } else {
    return ReadValue(text, member);
  }
}

template <auto Member>
constexpr Keyword Setting(std::string_view name) {
  using Type = std::remove_reference_t<decltype(std::declval<Settings&>().*Member)>;
  // The list flag follows from the member's type, so a row cannot disagree with its member.
  return {name, IsList<Type>::value, &ReadInto<Member>};
}

// Every keyword, in the order kestro.conf(5) lists them.
constexpr Keyword Keywords[] = {
    Setting<&Settings::kludges>("kludges"),
    Setting<&Settings::charset>("charset"),
    Setting<&Settings::msgidSequence>("msgid-sequence"),
    Setting<&Settings::addresses>("address"),
    Setting<&Settings::ownNets>("own-net"),
    Setting<&Settings::nodelists>("nodelist"),
    Setting<&Settings::unlisted>("unlisted"),
    Setting<&Settings::answerTemplate>("template"),
    Setting<&Settings::journal>("journal"),
    Setting<&Settings::journalKeepDays>("journal-keep"),
    Setting<&Settings::reportArea>("report-area"),
    Setting<&Settings::reportTo>("report-to"),
};

const Keyword* KeywordNamed(std::string_view word) {
  for (const Keyword& keyword : Keywords) {
    // Both sides are upper-cased, which is what makes keywords ignore case.
    if (ToUpper(keyword.name) == ToUpper(word)) return &keyword;
  }
  return nullptr;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view WithoutBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// What makes a line unreadable as text, before its words are looked at.
std::string ShapeProblem(std::string_view line) {
  // The line end is already cut, so exactly 1024 bytes of text still pass.
  if (line.size() > MaxSettingsLineBytes) {
    return "the line is longer than " + std::to_string(MaxSettingsLineBytes) + " bytes";
  }
  for (char c : line) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control byte; the
    // cast lets such bytes through.
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
      return "the line holds the control byte " + CaretNotation(std::string_view(&c, 1)) +
             "; kestro.conf is a text file";
    }
  }
  return "";
}

// Reads one line into `settings`; `firstLines` remembers where each keyword
// that stands once was given.
std::string ReadSettingLine(std::string_view line, int number, Settings& settings, std::map<std::string_view, int>& firstLines) {
  // The shape is checked before comments are passed over, so a control byte in a "#" line is a
  // problem too.
  if (std::string problem = ShapeProblem(line); !problem.empty()) return problem;
  line = WithoutBlanks(line);
  // Only a leading "#" makes a comment; further along the line it belongs to the value.
  if (line.empty() || line.front() == '#') return "";
  size_t blank = 0;
  while (blank < line.size() && !IsBlank(line[blank])) ++blank;
  std::string_view word = line.substr(0, blank);
  std::string_view value = WithoutBlanks(line.substr(blank));
  const Keyword* keyword = KeywordNamed(word);
  if (!keyword) return "unknown keyword " + Quoted(word) + "; kestro.conf(5) lists the keywords";
  std::string named = Quoted(keyword->name) + " ";
  if (value.empty()) return named + "needs a value";
  if (!keyword->list) {
    // The key is the table's spelling, which outlives the line and is the same in any case. If the
    // keyword is already there, emplace changes nothing and gives the earlier entry, whose line
    // number goes into the message.
    auto [first, isFirst] = firstLines.emplace(keyword->name, number);
    if (!isFirst) return named + "is given a second time (first on line " + std::to_string(first->second) + ")";
  }
  std::string problem = keyword->read(settings, value);
  if (problem.empty()) return "";
  return named + Quoted(value) + " " + problem;
}

SettingsRead ProblemOfFile(std::string_view file, std::string what) {
  SettingsRead read;
  read.problem = SettingsProblem{std::string(file), 0, std::move(what)};
  return read;
}

std::string WhyUnreadable(std::string_view message) {
  if (message == msg::FileNotFound || message == msg::PathNotFound) return "does not exist";
  return "cannot be read (" + std::string(message) +
         "): it is a directory, a FIFO or a device, a symbolic link of another user, or not readable";
}

}  // namespace

std::string SettingsProblemLine(const SettingsProblem& problem) {
  std::string place = problem.file;
  if (problem.line > 0) place += ", line " + std::to_string(problem.line);
  // Caret notation is applied to the finished line, so it covers the file name as well as the
  // problem.
  return CaretNotation(place + ": " + problem.what);
}

SettingsRead ParseSettings(std::string_view file, std::string_view bytes) {
  SettingsRead read;
  std::map<std::string_view, int> firstLines;
  int number = 0;
  // A last line without LF is still read, and an LF at the very end adds no empty line: "a\nb" and
  // "a\nb\n" both give two lines.
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    // One CR is cut; another left in the line is refused as a control byte.
    if (line.ends_with('\r')) line.remove_suffix(1);
    ++number;
    std::string problem = ReadSettingLine(line, number, read.settings, firstLines);
    if (!problem.empty()) {
      read.problem = SettingsProblem{std::string(file), number, std::move(problem)};
      // The settings returned here hold the values of the lines before the problem.
      return read;
    }
  }
  return read;
}

SettingsRead ReadSettingsFile(platform::FileSystem& fileSystem, const std::string& file, bool mustExist) {
  platform::FileHandle handle = 0;
  platform::Status opened = fileSystem.Open(file, platform::Access::Read, handle);
  if (!opened.ok()) {
    // A missing directory on the way to the file counts as a missing file. Any other failure to
    // open is a problem even when the file is optional.
    bool missing = opened.message() == msg::FileNotFound || opened.message() == msg::PathNotFound;
    if (missing && !mustExist) return {};
    return ProblemOfFile(file, WhyUnreadable(opened.message()));
  }
  int64_t size = 0;
  std::string bytes;
  platform::Status read = fileSystem.Size(handle, size);
  // The size is checked before the buffer is made, so a huge file is refused without taking memory
  // for it.
  if (read.ok() && size > static_cast<int64_t>(MaxSettingsBytes)) {
    fileSystem.Close(handle);
    return ProblemOfFile(file, "is larger than " + std::to_string(MaxSettingsBytes) + " bytes");
  }
  bytes.resize(static_cast<size_t>(size));
  size_t count = 0;
  if (read.ok()) read = fileSystem.ReadAt(handle, 0, bytes.data(), bytes.size(), count);
  // Closed before the outcome is looked at, so a failed read does not leave the handle open.
  fileSystem.Close(handle);
  if (!read.ok()) return ProblemOfFile(file, "cannot be read (" + std::string(read.message()) + ")");
  // If fewer bytes came than the size promised, the zero bytes left by the first resize are cut;
  // the parser would refuse them as control bytes.
  bytes.resize(count);
  return ParseSettings(file, bytes);
}

std::vector<std::string_view> SettingsKeywords() {
  std::vector<std::string_view> names;
  // The names are views of the table's literals and stay valid after the call.
  for (const Keyword& keyword : Keywords) names.push_back(keyword.name);
  return names;
}

}  // namespace kestro
