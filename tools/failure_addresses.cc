// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-failure-addresses: the list of the failure addresses a run can stop
// at, made from the source, so that the list in the README cannot go stale.
//
//   kestro-failure-addresses SRC_DIR                 prints the list
//   kestro-failure-addresses SRC_DIR --check FILE    fails when FILE's list differs
//   kestro-failure-addresses SRC_DIR --update FILE   writes the list into FILE
//
// Every step of the program that can fail is a constant
//   constexpr Step Name{0xSSSS, 0xOOOO, "words"};
// whose address and words are fixed for good, and an operation that can fail
// takes its caller's step as a parameter `Step where`. The list holds every
// such constant with its words, the file that defines it and the operations
// called with it; where a line stands plays no part. The tool fails when two
// steps share an address, or when a call of such an operation in the layers
// that run the steps names no step (the layers that hand every failure on to
// their callers, platform, runtime and dosfs, hold no step of their own; the
// check of a node directory takes failures as findings; msgview and
// kestro-convert are no runs, and print no failure line).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view BeginMark =
    "<!-- failure addresses: made by kestro-failure-addresses from the source; do not edit -->";
constexpr std::string_view EndMark = "<!-- end of failure addresses -->";

const std::set<std::string> FoldersWithoutAddresses = {"platform", "runtime", "dosfs", "check",
                                                            "programs/msgview", "programs/convert"};

bool IsIdentifierByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The source with comments, string and character literals blanked out, line
// ends kept, so that what is left is code at the same places.
std::string CodeOnly(const std::string& source) {
  std::string code = source;
  enum { Code, LineComment, BlockComment, String, Character } state = Code;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = source[i];
    char next = i + 1 < source.size() ? source[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/') state = LineComment;
        else if (c == '/' && next == '*') state = BlockComment;
        else if (c == '"') state = String;
        else if (c == '\'' && !(i > 0 && IsIdentifierByte(source[i - 1]))) state = Character;
        if (state != Code) code[i] = ' ';
        break;
      case LineComment:
        if (c == '\n') state = Code;
        else code[i] = ' ';
        break;
      case BlockComment:
        if (c == '*' && next == '/') {
          code[i] = code[i + 1] = ' ';
          ++i;
          state = Code;
        } else if (c != '\n') {
          code[i] = ' ';
        }
        break;
      case String:
      case Character:
        if (c == '\\') {
          code[i] = ' ';
          if (i + 1 < code.size() && source[i + 1] != '\n') code[++i] = ' ';
        } else {
          if (c == (state == String ? '"' : '\'')) state = Code;
          if (c != '\n') code[i] = ' ';
        }
        break;
    }
  }
  return code;
}

// The identifier that ends right before `end`.
std::string IdentifierBefore(const std::string& code, size_t end) {
  while (end > 0 && code[end - 1] == ' ') --end;
  size_t start = end;
  while (start > 0 && IsIdentifierByte(code[start - 1])) --start;
  return code.substr(start, end - start);
}

// Where the parenthesis opened at `open` closes; npos when it does not.
size_t ClosingParenthesis(const std::string& code, size_t open) {
  int depth = 0;
  for (size_t i = open; i < code.size(); ++i) {
    if (code[i] == '(') ++depth;
    if (code[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

// The operations that take their caller's step: every function declared
// with a parameter `Step where`.
std::set<std::string> OperationsTakingTheirCaller(const std::vector<std::string>& sources) {
  std::set<std::string> names;
  for (const std::string& code : sources) {
    constexpr std::string_view Parameter = "Step where";
    for (size_t at = code.find(Parameter); at != std::string::npos; at = code.find(Parameter, at + 1)) {
      int depth = 0;
      size_t i = at;
      while (i > 0) {
        --i;
        if (code[i] == ')') ++depth;
        if (code[i] == '(' && depth-- == 0) break;
      }
      std::string name = IdentifierBefore(code, i);
      if (!name.empty()) names.insert(name);
    }
  }
  return names;
}

struct StepDefinition {
  std::string name;
  uint16_t segment = 0;
  uint16_t offset = 0;
  std::string words;
  std::string source;  // relative to SRC_DIR
  std::vector<std::string> operations;
};

std::string AddressText(uint16_t segment, uint16_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

// Reads "NAME{0xSSSS, 0xOOOO, "WORDS"};" from `at`: a step constant's
// definition after its keyword, or nothing when the text there is another
// use of the word.
std::optional<StepDefinition> DefinitionAt(const std::string& source, size_t at) {
  auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  size_t nameEnd = at;
  while (nameEnd < source.size() && isNameChar(source[nameEnd])) ++nameEnd;
  if (nameEnd == at || std::isdigit(static_cast<unsigned char>(source[at]))) return std::nullopt;
  size_t cursor = nameEnd;
  auto take = [&](std::string_view text) {
    if (source.compare(cursor, text.size(), text) != 0) return false;
    cursor += text.size();
    return true;
  };
  auto hexWord = [&](uint16_t& word) {
    if (cursor + 4 > source.size()) return false;
    for (size_t i = cursor; i < cursor + 4; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(source[i])) && (source[i] < 'A' || source[i] > 'F')) return false;
    }
    word = static_cast<uint16_t>(std::stoul(source.substr(cursor, 4), nullptr, 16));
    cursor += 4;
    return true;
  };
  StepDefinition step;
  step.name = source.substr(at, nameEnd - at);
  if (!take("{0x") || !hexWord(step.segment) || !take(", 0x") || !hexWord(step.offset) || !take(",")) {
    return std::nullopt;
  }
  while (cursor < source.size() && std::isspace(static_cast<unsigned char>(source[cursor]))) ++cursor;
  if (!take("\"")) return std::nullopt;
  size_t wordsEnd = source.find_first_of("\"\\", cursor);
  if (wordsEnd == std::string::npos || source[wordsEnd] != '"') return std::nullopt;
  step.words = source.substr(cursor, wordsEnd - cursor);
  cursor = wordsEnd + 1;
  if (!take("};")) return std::nullopt;
  return step;
}

// The step constants that `source` defines: "constexpr Step NAME{0xSSSS,
// 0xOOOO, "WORDS"};", in code (`code` is `source` with comments and literals
// blanked), the words as the source spells them.
void CollectDefinitions(const std::string& relative, const std::string& source, const std::string& code,
                        std::vector<StepDefinition>& steps) {
  static constexpr std::string_view Keyword = "constexpr Step ";
  for (size_t at = code.find(Keyword); at != std::string::npos; at = code.find(Keyword, at + 1)) {
    if (std::optional<StepDefinition> step = DefinitionAt(source, at + Keyword.size())) {
      step->source = relative;
      steps.push_back(*step);
    }
  }
}

// The arguments of the call whose parenthesis opens at `open` and closes at
// `close`, split at the commas outside every bracket.
std::vector<std::string> TopLevelArguments(const std::string& code, size_t open, size_t close) {
  std::vector<std::string> arguments(1);
  int depth = 0;
  for (size_t i = open + 1; i < close; ++i) {
    char c = code[i];
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') --depth;
    if (c == ',' && depth == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += c;
    }
  }
  for (std::string& argument : arguments) {
    size_t first = argument.find_first_not_of(" \n\t");
    size_t last = argument.find_last_not_of(" \n\t");
    argument = first == std::string::npos ? "" : argument.substr(first, last - first + 1);
  }
  return arguments;
}

// The step an argument names: "steps::Name" or "Name"; empty for anything else.
std::string StepNamed(const std::string& argument) {
  std::string name = argument.starts_with("steps::") ? argument.substr(7) : argument;
  bool identifier = !name.empty() && std::all_of(name.begin(), name.end(), IsIdentifierByte);
  return identifier ? name : "";
}

// Every call of `operations` in one source file: the steps it names gain the
// operation, and a call that names no step (nor hands on its own `where`)
// is noted in `unnamed`.
void CollectCalls(const std::string& relative, const std::string& code,
                  const std::set<std::string>& operations, std::map<std::string, StepDefinition*>& byName,
                  std::vector<std::string>& unnamed) {
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] != '(') continue;
    std::string name = IdentifierBefore(code, i);
    if (operations.count(name) == 0) continue;
    size_t close = ClosingParenthesis(code, i);
    if (close == std::string::npos) continue;
    std::vector<std::string> arguments = TopLevelArguments(code, i, close);
    bool declaration = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
      return argument.find("Step ") != std::string::npos;
    });
    if (declaration) continue;
    bool named = false;
    for (const std::string& argument : arguments) {
      std::string step = StepNamed(argument);
      if (step == "where") named = true;
      auto found = byName.find(step);
      if (found == byName.end()) continue;
      named = true;
      std::vector<std::string>& called = found->second->operations;
      if (std::find(called.begin(), called.end(), name) == called.end()) called.push_back(name);
    }
    if (!named) {
      int line = 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<long>(i), '\n'));
      unnamed.push_back(relative + ":" + std::to_string(line) + ": " + name);
    }
  }
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + ("`" + word + "`");
  return joined;
}

// The list as the README holds it, between its marks; empty when two steps
// share an address or a call names no step, which are then said on standard
// error.
std::string AddressList(const fs::path& sourceDirectory) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(sourceDirectory)) {
    std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cc" || extension == ".h")) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> sources, codes, relatives;
  for (const fs::path& path : paths) {
    sources.push_back(ReadFile(path));
    codes.push_back(CodeOnly(sources.back()));
    relatives.push_back(fs::relative(path, sourceDirectory).generic_string());
  }

  std::vector<StepDefinition> steps;
  for (size_t k = 0; k < paths.size(); ++k) CollectDefinitions(relatives[k], sources[k], codes[k], steps);
  std::map<std::string, StepDefinition*> byName;
  for (StepDefinition& step : steps) byName[step.name] = &step;

  std::set<std::string> operations = OperationsTakingTheirCaller(codes);
  std::vector<std::string> unnamed;
  for (size_t k = 0; k < paths.size(); ++k) {
    // A layer's folder, or a program's programs/<name>.
    size_t folderEnd = relatives[k].find('/', relatives[k].starts_with("programs/") ? 9 : 0);
    std::string folder = relatives[k].substr(0, folderEnd);
    if (paths[k].extension() != ".cc" || FoldersWithoutAddresses.count(folder) != 0) continue;
    CollectCalls(relatives[k], codes[k], operations, byName, unnamed);
  }

  std::sort(steps.begin(), steps.end(), [](const StepDefinition& a, const StepDefinition& b) {
    return std::tie(a.source, a.segment, a.offset) < std::tie(b.source, b.segment, b.offset);
  });
  std::map<std::pair<uint16_t, uint16_t>, std::string> owners;
  std::vector<std::string> shared;
  std::ostringstream list;
  list << BeginMark << "\n\n| Address | Step | Constant | Source | Calls |\n|---|---|---|---|---|\n";
  for (StepDefinition& step : steps) {
    std::sort(step.operations.begin(), step.operations.end());
    auto [owner, fresh] = owners.emplace(std::pair{step.segment, step.offset}, step.name);
    if (!fresh)
      shared.push_back(AddressText(step.segment, step.offset) + ": " + owner->second + ", " + step.name);
    list << "| " << AddressText(step.segment, step.offset) << " | " << step.words << " | `" << step.name
         << "` | `src/" << step.source << "` | " << Joined(step.operations) << " |\n";
  }
  list << "\n" << EndMark << "\n";
  for (const std::string& call : unnamed) {
    std::cerr << "kestro-failure-addresses: src/" << call << " names no step\n";
  }
  for (const std::string& pair : shared) {
    std::cerr << "kestro-failure-addresses: two steps share the address " << pair << "\n";
  }
  if (!unnamed.empty() || !shared.empty()) {
    std::cerr << "(each step of the program that can fail is a constant of its own, such as\n"
                 "  constexpr Step ScanLogReadLine{0xCDCC, 0x0062, \"scanning a log\"};\n"
                 " in the steps of its file, with an address no other step has; an address once\n"
                 " given is never changed, since sysops note them)\n";
    return "";
  }
  return list.str();
}

// The text of `document` with its list replaced by `list`; empty when it
// has no marks.
std::string WithList(const std::string& document, const std::string& list) {
  size_t begin = document.find(BeginMark);
  size_t end = document.find(EndMark);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return "";
  size_t afterEnd = document.find('\n', end);
  afterEnd = afterEnd == std::string::npos ? document.size() : afterEnd + 1;
  return document.substr(0, begin) + list + document.substr(afterEnd);
}

int Usage() {
  std::cerr << "Usage: kestro-failure-addresses SRC_DIR [--check FILE | --update FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) return Usage();
  std::string list = AddressList(argv[1]);
  if (list.empty()) return 1;
  if (argc == 2) {
    std::cout << list;
    return 0;
  }
  std::string mode = argv[2];
  std::string document = ReadFile(argv[3]);
  std::string updated = WithList(document, list);
  if (updated.empty()) {
    std::cerr << "kestro-failure-addresses: " << argv[3] << " has no list between the marks " << BeginMark
              << " and " << EndMark << "\n";
    return 1;
  }
  if (mode == "--check") {
    if (updated == document) return 0;
    std::cerr << "kestro-failure-addresses: the failure addresses in " << argv[3]
              << " are stale: steps were added, removed or moved to another file. Write them anew with\n"
              << "  build/kestro-failure-addresses src --update " << argv[3] << "\n";
    return 1;
  }
  if (mode != "--update") return Usage();
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << updated;
  return out ? 0 : 1;
}
