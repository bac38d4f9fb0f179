// kestro-convert: binkd and ifcico logs in, the requests they record out,
// in the log shape KESTRO reads.
#include <iostream>

#include "convert/convert_run.h"
#include "convert/diagnostics.h"
#include "convert/options.h"
#include "platform/stream_files.h"

int main(int argc, char* argv[]) {
  using namespace kestro::convert;
  ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  switch (parsed.command) {
    case Command::ShowHelp:
      std::cout << HelpText();
      return ExitConverted;
    case Command::ShowVersion:
      std::cout << VersionText();
      return ExitConverted;
    case Command::UsageError:
      std::cerr << ProgramName << ": " << parsed.problem << '\n' << UsageHint << '\n';
      return ExitUsageError;
    case Command::Convert:
      break;
  }
  kestro::platform::PosixStreamFiles files;
  return ConvertLogs(parsed.options, files, std::cerr);
}
