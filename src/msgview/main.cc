// kestro-msgview: shows a stored message (FTS-0001 .MSG file) in readable
// form: the header fields decoded, the control lines, and the text with its
// CR line ends as line ends. Meant for looking at what kestro wrote.
//
//   kestro-msgview FILE...
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "fido/stored_message_reader.h"

namespace {

// Control characters shown as ^X, so nothing in a message can drive the terminal.
std::string Printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) {
      shown += '^';
      shown += static_cast<char>(c ^ 0x40);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

void ShowText(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line, '\r');) {
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    if (line.empty() && lines.peek() == std::char_traits<char>::eof()) break;
    std::cout << (line.rfind('\x01', 0) == 0 ? "  kludge  " : "  | ") << Printable(line) << "\n";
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
  std::cout << "  From:     " << Printable(fields->fromName) << "\n"
            << "  To:       " << Printable(fields->toName) << "\n"
            << "  Subject:  " << Printable(fields->subject) << "\n"
            << "  Date:     " << Printable(fields->dateTime) << "\n"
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
