// kestro-msgview: shows a stored message (FTS-0001 .MSG file) in readable
// form: the header fields decoded, the control lines, and the text with its
// CR line ends as line ends, control bytes in caret notation (^[) so that
// nothing in a message can drive the terminal. Meant for looking at what
// kestro wrote.
//
//   kestro-msgview FILE...
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "fido/stored_message_reader.h"
#include "runtime/text.h"

namespace {

void ShowText(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line, '\r');) {
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    if (line.empty() && lines.peek() == std::char_traits<char>::eof()) break;
    std::cout << (line.rfind('\x01', 0) == 0 ? "  kludge  " : "  | ") << kestro::CaretNotation(line) << "\n";
  }
}

bool Show(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return false;
  std::optional<kestro::StoredMessageFields> fields = kestro::ReadStoredMessage(bytes);
  if (!fields) {
    std::cerr << path << ": shorter than a stored-message header\n";
    return false;
  }
  std::cout << "  From:     " << kestro::CaretNotation(fields->fromName) << "\n"
            << "  To:       " << kestro::CaretNotation(fields->toName) << "\n"
            << "  Subject:  " << kestro::CaretNotation(fields->subject) << "\n"
            << "  Date:     " << kestro::CaretNotation(fields->dateTime) << "\n"
            << "  Orig:     net " << fields->origNet << ", node " << fields->origNode << "\n"
            << "  Dest:     net " << fields->destNet << ", node " << fields->destNode << "\n"
            << "  Attr:     " << fields->attribute << "\n"
            << "  Length:   " << bytes.size() << " bytes\n";
  ShowText(fields->text);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!Show(argv[i])) status = 1;
  }
  return status;
}
