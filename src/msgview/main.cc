// kestro-msgview: shows a stored message (FTS-0001 .MSG file) in readable
// form: the header fields decoded, the control lines, and the text with its
// CR line ends as line ends. Meant for looking at what kestro wrote.
//
//   kestro-msgview FILE...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr size_t HeaderSize = 190;

std::string Field(const std::string& bytes, size_t offset, size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

int Word(const std::string& bytes, size_t offset) {
  auto low = static_cast<unsigned char>(bytes[offset]);
  auto high = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(low | (high << 8));
}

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
  if (bytes.size() < HeaderSize) {
    std::cerr << path << ": shorter than a stored-message header\n";
    return false;
  }
  std::cout << "  From:     " << Printable(Field(bytes, 0, 36)) << "\n"
            << "  To:       " << Printable(Field(bytes, 36, 36)) << "\n"
            << "  Subject:  " << Printable(Field(bytes, 72, 72)) << "\n"
            << "  Date:     " << Printable(Field(bytes, 144, 20)) << "\n"
            << "  Orig:     net " << Word(bytes, 172) << ", node " << Word(bytes, 168) << "\n"
            << "  Dest:     net " << Word(bytes, 174) << ", node " << Word(bytes, 166) << "\n"
            << "  Attr:     " << Word(bytes, 186) << "\n"
            << "  Length:   " << bytes.size() << " bytes\n";
  ShowText(bytes.substr(HeaderSize));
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
