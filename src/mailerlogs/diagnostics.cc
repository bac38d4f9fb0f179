// SPDX-License-Identifier: GPL-2.0-or-later
#include "mailerlogs/diagnostics.h"

namespace kestro::convert {

// Writes warnings and failures as single lines led by the program's name. Log and file names go
// through Printable first, while the message text is written as given.
std::string Printable(std::string_view bytes) {
  constexpr char Hex[] = "0123456789abcdef";
  std::string shown;
  // Unsigned, so that bytes from 128 up give valid indexes into Hex.
  for (unsigned char byte : bytes) {
    // The backslash is escaped as well, as "\x5c", so a shown "\x0a" can only mean a line feed
    // byte.
    if (byte >= 32 && byte < 127 && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      ((shown += "\\x") += Hex[byte >> 4]) += Hex[byte & 15];
    }
  }
  return shown;
}

void Warnings::At(const Place& place, std::string_view text) {
  out_ << ProgramName << ": " << Printable(place.log) << ':' << place.line << ": warning: " << text
       << '\n';
}

void ReportFailure(std::ostream& out, std::string_view name, std::string_view reason) {
  out << ProgramName << ": " << Printable(name) << ": " << reason << '\n';
}

}  // namespace kestro::convert
