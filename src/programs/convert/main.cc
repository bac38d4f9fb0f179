// SPDX-License-Identifier: GPL-2.0-or-later
// kestro-convert: binkd and ifcico logs in, the requests they record out,
// in the log shape KESTRO reads.
#include <iostream>

#include "mailerlogs/diagnostics.h"
#include "platform/exit_status.h"
#include "platform/signal_ending.h"
#include "platform/process.h"
#include "platform/stream_files.h"
#include "programs/convert/convert_run.h"
#include "programs/convert/options.h"

int main(int argc, char* argv[]) {
  kestro::platform::KeepStandardDescriptorsTaken();
  using namespace kestro::convert;
  ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  switch (parsed.command) {
    case Command::ShowHelp:
      std::cout << HelpText();
      return kestro::ExitOrdinary;
    case Command::ShowVersion:
      std::cout << VersionText();
      return kestro::ExitOrdinary;
    case Command::UsageError:
      std::cerr << ProgramName << ": " << parsed.problem << '\n' << UsageHint << '\n';
      return kestro::ExitUsage;
    case Command::Convert:
      break;
  }
  // SIGINT, SIGTERM and SIGHUP (a scheduler's time limit) remove the
  // output's hidden file before they end the program.
  kestro::platform::EndRunsCleanlyOnSignals();
  kestro::platform::PosixStreamFiles files;
  return ConvertLogs(parsed.options, files, std::cerr);
}
