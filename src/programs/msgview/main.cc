// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-msgview: shows a stored message (FTS-0001 .MSG file) in readable
// form: the header fields decoded, the control lines, and the text with its
// CR line ends as line ends, control bytes in caret notation (^[) so that
// nothing in a message can drive the terminal. Meant for looking at what
// kestro wrote.
//
//   kestro-msgview FILE...
#include <getopt.h>

#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fido/stored_message.h"
#include "fido/stored_message_reader.h"
#include "platform/exit_status.h"
#include "platform/process.h"
#include "platform/stream_files.h"
#include "runtime/text.h"

namespace {

using kestro::CaretNotation;
using kestro::ExitOrdinary;
using kestro::ExitUsage;
using kestro::ExitWithProblems;

constexpr std::string_view ProgramName = "kestro-msgview";

std::string HelpText() {
  return "Usage: kestro-msgview FILE...\n"
         "Show FidoNet stored messages (N.msg, FTS-0001) in readable form: the header\n"
         "fields, then the text line by line up to its closing NUL, control lines\n"
         "marked \"kludge\". Control bytes are shown in caret notation (ESC as ^[).\n"
         "With several files, each message follows a line naming its file. An empty\n"
         "file (the 1.msg a tosser keeps as its high-water mark) is named as such.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "\n"
         "Exit status: 0 when every file was shown; 1 when a file could not be read\n"
         "or is no stored message (the others are still shown); 2 for a usage error.\n"
         "\n"
         "See kestro-msgview(1).\n";
}

void ShowText(std::string_view text) {
  std::istringstream lines{std::string(kestro::TextBeforeNul(text))};
  for (std::string line; std::getline(lines, line, '\r');) {
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    if (line.empty() && lines.peek() == std::char_traits<char>::eof()) break;
    std::cout << (line.rfind('\x01', 0) == 0 ? "  kludge  " : "  | ") << CaretNotation(line) << "\n";
  }
}

void ShowFields(const kestro::StoredMessageFields& fields, size_t length) {
  std::cout << "  From:     " << CaretNotation(fields.fromName) << "\n"
            << "  To:       " << CaretNotation(fields.toName) << "\n"
            << "  Subject:  " << CaretNotation(fields.subject) << "\n"
            << "  Date:     " << CaretNotation(fields.dateTime) << "\n"
            << "  Orig:     net " << fields.origNet << ", node " << fields.origNode << "\n"
            << "  Dest:     net " << fields.destNet << ", node " << fields.destNode << "\n"
            << "  Attr:     " << fields.attribute << "\n"
            << "  Length:   " << length << " bytes\n";
  ShowText(fields.text);
}

bool Refuse(const std::string& path, std::string_view reason) {
  std::cerr << ProgramName << ": " << CaretNotation(path) << ": " << reason << "\n";
  return false;
}

// Shows one message; a file that cannot be shown is named in one line on
// standard error. An empty file is what a tosser keeps as 1.msg before it
// has exported anything: it is said so, and is no failure.
bool Show(kestro::platform::StreamFiles& files, const std::string& path) {
  std::string bytes;
  kestro::platform::StreamStatus read = kestro::platform::ReadWholeInput(files, path, std::numeric_limits<size_t>::max(), bytes);
  if (!read.ok()) return Refuse(path, read.reason());
  if (bytes.empty()) {
    std::cout << "  (an empty file: no message; a tosser reads it as a high-water mark of 0)\n";
    return true;
  }
  if (std::string problem = kestro::StoredMessageShapeProblem(bytes); !problem.empty()) {
    return Refuse(path, problem);
  }
  ShowFields(*kestro::ReadStoredMessage(bytes), bytes.size());
  return true;
}

int RefuseUsage(const std::string& problem) {
  std::cerr << ProgramName << ": " << CaretNotation(problem) << "\n"
            << "Try '" << ProgramName << " --help' for more information.\n";
  return ExitUsage;
}

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

int main(int argc, char** argv) {
  kestro::platform::KeepStandardDescriptorsTaken();
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, "+hV", LongOptions, nullptr)) != -1;) {
    if (option == 'h') {
      std::cout << HelpText();
      return ExitOrdinary;
    }
    if (option == 'V') {
      std::cout << ProgramName << " " << KESTRO_VERSION << "\n";
      return ExitOrdinary;
    }
    return RefuseUsage(std::string("unknown option ") + argv[optind - 1]);
  }
  if (optind == argc) return RefuseUsage("no file named");
  kestro::platform::PosixStreamFiles files;
  int status = ExitOrdinary;
  bool several = argc - optind > 1;
  for (int i = optind; i < argc; ++i) {
    if (several) std::cout << (i > optind ? "\n" : "") << CaretNotation(argv[i]) << ":\n";
    if (!Show(files, argv[i])) status = ExitWithProblems;
  }
  return status;
}
