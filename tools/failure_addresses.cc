// kestro-failure-addresses: the list of the failure addresses a run can stop
// at, made from the source, so that the list in the README cannot go stale.
//
//   kestro-failure-addresses SRC_DIR                 prints the list
//   kestro-failure-addresses SRC_DIR --check FILE    fails when FILE's list differs
//   kestro-failure-addresses SRC_DIR --update FILE   writes the list into FILE
//
// A failure is located at the line of the program step that called the
// failing operation: an operation that can fail takes the caller's place as
// a defaulted CallSite (or std::source_location) parameter named `where`.
// So every call of such an operation that does not hand on a `where` of its
// own is an address: the segment comes from the source file's name, the
// offset is the line. The layers that hand every failure on to their
// callers (platform, runtime, dosfs) hold no address of their own; the check
// of a node directory takes failures as findings; msgview is no run. Each
// address is listed with the function it lies in and the words the failure
// explanation uses for that step; a function without words fails the tool.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "programs/kestro/failure_explanation.h"
#include "runtime/failure.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view BeginMark =
    "<!-- failure addresses: made by kestro-failure-addresses from the source; do not edit -->";
constexpr std::string_view EndMark = "<!-- end of failure addresses -->";

const std::set<std::string> FoldersWithoutAddresses = {"platform", "runtime", "dosfs", "check",
                                                            "programs/msgview"};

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

bool MentionsWord(std::string_view text, std::string_view word) {
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    bool before = at > 0 && IsIdentifierByte(text[at - 1]);
    bool after = at + word.size() < text.size() && IsIdentifierByte(text[at + word.size()]);
    if (!before && !after) return true;
  }
  return false;
}

// The operations that take their caller's place: every function declared
// with a parameter `CallSite where` or `std::source_location where`.
std::set<std::string> OperationsTakingTheirCaller(const std::vector<std::string>& sources) {
  std::set<std::string> names;
  for (const std::string& code : sources) {
    for (std::string_view type : {"CallSite where", "source_location where"}) {
      for (size_t at = code.find(type); at != std::string::npos; at = code.find(type, at + 1)) {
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
  }
  return names;
}

// The name of the function whose body holds each offset of the code: the
// bodies opened where only namespaces enclose them, or classes; lambdas and
// blocks inside a body belong to it.
class Functions {
 public:
  explicit Functions(const std::string& code) {
    enum class Scope { Namespace, Type, Function, Other };
    std::vector<Scope> scopes;
    size_t statementStart = 0;
    for (size_t i = 0; i < code.size(); ++i) {
      char c = code[i];
      if (c == '{') {
        std::string header = code.substr(statementStart, i - statementStart);
        bool atTopLevel = std::all_of(scopes.begin(), scopes.end(),
                                      [](Scope s) { return s == Scope::Namespace || s == Scope::Type; });
        Scope scope = Scope::Other;
        if (atTopLevel && MentionsWord(header, "namespace")) {
          scope = Scope::Namespace;
        } else if (atTopLevel && header.find('(') == std::string::npos) {
          scope = Scope::Type;
        } else if (atTopLevel && header.find('=') > header.find('(')) {
          scope = Scope::Function;
          starts_.push_back({statementStart + HeaderOffset(header), FunctionName(header)});
        }
        scopes.push_back(scope);
        statementStart = i + 1;
      } else if (c == '}') {
        if (!scopes.empty()) {
          if (scopes.back() == Scope::Function) ends_.push_back(i);
          scopes.pop_back();
        }
        statementStart = i + 1;
      } else if (c == ';') {
        statementStart = i + 1;
      }
    }
  }

  // The function at `offset`, or empty outside every function body.
  std::string At(size_t offset) const {
    for (size_t k = 0; k < starts_.size(); ++k) {
      if (starts_[k].first <= offset && offset <= ends_[k]) return starts_[k].second;
    }
    return "";
  }

 private:
  static size_t HeaderOffset(const std::string& header) {
    size_t first = header.find_first_not_of(" \n\t");
    return first == std::string::npos ? 0 : first;
  }

  // The identifier before the parameter list; decltype(auto) and the like
  // come before it.
  static std::string FunctionName(const std::string& header) {
    for (size_t open = header.find('('); open != std::string::npos; open = header.find('(', open + 1)) {
      std::string name = IdentifierBefore(header, open);
      if (!name.empty() && name != "decltype" && name != "alignas" && name != "noexcept") return name;
    }
    return std::string();
  }

  std::vector<std::pair<size_t, std::string>> starts_;
  std::vector<size_t> ends_;
};

struct Address {
  std::string source;  // relative to SRC_DIR
  int line = 0;
  std::string function;
  std::vector<std::string> operations;
};

int LineAt(const std::string& code, size_t offset) {
  return 1 + static_cast<int>(std::count(code.begin(), code.begin() + static_cast<long>(offset), '\n'));
}

// The calls of `operations` in one source file that leave the location to
// their default: each is an address.
void CollectAddresses(const std::string& relative, const std::string& code, const std::set<std::string>& operations,
                      std::map<std::pair<std::string, int>, Address>& addresses) {
  Functions functions(code);
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] != '(') continue;
    std::string name = IdentifierBefore(code, i);
    if (operations.count(name) == 0) continue;
    size_t close = ClosingParenthesis(code, i);
    if (close == std::string::npos) continue;
    std::string_view arguments(code.data() + i, close - i);
    if (MentionsWord(arguments, "where") || arguments.find("CallSite") != std::string_view::npos ||
        arguments.find("source_location") != std::string_view::npos) {
      continue;  // a declaration, or a call that hands on its own caller's place
    }
    size_t nameAt = i;
    while (nameAt > 0 && code[nameAt - 1] == ' ') --nameAt;
    int line = LineAt(code, nameAt);
    Address& address = addresses[{relative, line}];
    address.source = relative;
    address.line = line;
    address.function = functions.At(i);
    if (std::find(address.operations.begin(), address.operations.end(), name) == address.operations.end()) {
      address.operations.push_back(name);
    }
  }
}

std::string AddressText(const Address& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", kestro::AddressSegmentOf(address.source),
                static_cast<unsigned>(static_cast<uint16_t>(address.line)));
  return text;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : ", ") + ("`" + word + "`");
  return joined;
}

// The list as the README holds it, between its marks; empty when a
// function has no words, which are then named on standard error.
std::string AddressList(const fs::path& sourceDirectory) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(sourceDirectory)) {
    std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cc" || extension == ".h")) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> codes;
  for (const fs::path& path : paths) codes.push_back(CodeOnly(ReadFile(path)));
  std::set<std::string> operations = OperationsTakingTheirCaller(codes);

  std::map<std::pair<std::string, int>, Address> addresses;
  for (size_t k = 0; k < paths.size(); ++k) {
    std::string relative = fs::relative(paths[k], sourceDirectory).generic_string();
    // A layer's folder, or a program's programs/<name>.
    size_t folderEnd = relative.find('/', relative.starts_with("programs/") ? 9 : 0);
    std::string folder = relative.substr(0, folderEnd);
    if (paths[k].extension() != ".cc" || FoldersWithoutAddresses.count(folder) != 0) continue;
    CollectAddresses(relative, codes[k], operations, addresses);
  }

  std::ostringstream list;
  list << BeginMark << "\n\n| Address | Step | Function | Source | Calls |\n|---|---|---|---|---|\n";
  std::set<std::string> wordless;
  for (const auto& [place, address] : addresses) {
    std::string_view words = kestro::StepWords(address.function);
    if (words.empty()) wordless.insert(address.function.empty() ? address.source + ":" + std::to_string(address.line)
                                                                : address.function);
    list << "| " << AddressText(address) << " | " << words << " | `" << address.function << "` | `src/"
         << address.source << ":" << address.line << "` | " << Joined(address.operations) << " |\n";
  }
  list << "\n" << EndMark << "\n";
  if (!wordless.empty()) {
    std::cerr << "kestro-failure-addresses: no step words for:";
    for (const std::string& function : wordless) std::cerr << " " << function;
    std::cerr << "\n(add them to StepWords in src/programs/kestro/failure_explanation.cc)\n";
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
              << " are stale: the source moved them. Write them anew with\n"
              << "  build/kestro-failure-addresses src --update " << argv[3] << "\n";
    return 1;
  }
  if (mode != "--update") return Usage();
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out << updated;
  return out ? 0 : 1;
}
