// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/options.h"

#include <getopt.h>

#include <cstring>

#include "mailerlogs/diagnostics.h"

namespace kestro::convert {
namespace {

// Turns the argument vector into a ParsedCommandLine, and supplies the help and version texts.
// ParseCommandLine lets getopt_long walk the options, storing each in the result, and then takes
// the remaining words as inputs. A wrong option ends the walk at once through UsageError, with
// RefusedOption finding the word to blame. The scan runs on getopt's global variables, so two
// scans must not overlap. The values here start at 256 so that they cannot equal an option letter.
enum LongOnly { ProtectedOnlyOption = 256, OnceOption };

// With a null flag getopt_long returns the last field, so --output and -o reach the same case. The
// all-zero entry ends the table and must stay last.
constexpr option LongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"protected-only", no_argument, nullptr, ProtectedOnlyOption},
    {"once", no_argument, nullptr, OnceOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The leading colon makes getopt return ':' for a missing argument instead of '?', which keeps the
// two usage errors apart. The colon after o says that it takes an argument.
constexpr char ShortOptions[] = ":o:hV";

// The option getopt refused: an unknown letter of a short option, or the
// whole word of a long one (getopt has moved past it then).
std::string RefusedOption(char* argv[]) {
  // In a cluster such as -xh getopt has not yet moved past the word when it refuses x, so the
  // letter comes from optopt. For --help=x optopt holds the known letter h, and the whole word is
  // returned instead.
  if (optopt != 0 && std::strchr(ShortOptions + 1, optopt) == nullptr) {
    return std::string("-") + static_cast<char>(optopt);
  }
  return argv[optind - 1];
}

// Starts from a fresh result, so options read before the mistake are dropped.
ParsedCommandLine UsageError(std::string problem) {
  ParsedCommandLine parsed;
  parsed.command = Command::UsageError;
  parsed.problem = std::move(problem);
  return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char* argv[]) {
  ParsedCommandLine parsed;
  optind = 0;  // a fresh scan, also when called more than once
  opterr = 0;  // the problem is reported by the caller, in one line
  for (int option; (option = getopt_long(argc, argv, ShortOptions, LongOptions, nullptr)) != -1;) {
    switch (option) {
      case 'o':
        // An empty outputPath means standard output, so an empty name must not get through as if
        // -o had not been given.
        if (*optarg == '\0') return UsageError("option -o needs a file name");
        parsed.options.outputPath = optarg;
        break;
      case ProtectedOnlyOption:
        parsed.options.protectedOnly = true;
        break;
      case OnceOption:
        parsed.options.once = true;
        break;
      case 'h':
        parsed.command = Command::ShowHelp;
        break;
      case 'V':
        // Help wins over version in either order, as 'h' sets its command unconditionally.
        if (parsed.command != Command::ShowHelp) parsed.command = Command::ShowVersion;
        break;
      case ':':
        return UsageError("option " + Printable(argv[optind - 1]) + " needs a file name");
      default:
        return UsageError("unknown option " + Printable(RefusedOption(argv)));
    }
  }
  // Checked after the scan because -o may follow --once. Help and version requests are exempt.
  if (parsed.command == Command::Convert && parsed.options.once && parsed.options.outputPath.empty()) {
    return UsageError("option --once goes with -o only: its record is kept beside the output");
  }
  // GNU getopt_long moves the operands behind the options while it scans, so logs named between
  // options are found here too, in their order.
  for (int i = optind; i < argc; ++i) parsed.options.inputs.emplace_back(argv[i]);
  if (parsed.options.inputs.empty()) parsed.options.inputs.emplace_back("-");
  return parsed;
}

// A closing parenthesis directly followed by a double quote would end the raw string early, so the
// text must not hold that pair.
std::string HelpText() {
  return R"(Usage: kestro-convert [-o FILE [--once]] [--protected-only] [LOG...]
Turn binkd and ifcico logs into the file requests KESTRO answers.

Reads the named logs in the order given as one stream (standard input when
none is named, or for "-"), telling binkd and ifcico lines apart line by line,
and writes one request for every session in which a file request arrived, in
the log shape KESTRO reads: a "SysOp:" line with the remote sysop's name, an
"IMFILREQ" line, and a "From" line with the requester's address followed by
every other address the remote presented (so that KESTRO's own-net test sees
them all). Lines end in CR LF. A session still open at the end of the input
is left for a later run; a session begun in binkd.1 and ended in binkd counts
once when both are given, in that order.

  -o, --output=FILE   replace FILE whole with the requests (a hidden file is
                      written beside it, synced and renamed over it); without
                      -o they go to standard output
      --once          with -o: hand each session's request over to KESTRO
                      until a run has finished with it (the history of FILE's
                      directory holds it), and then no more; FILE.handed
                      beside FILE keeps which sessions were handed over
      --protected-only
                      only requests from password-protected sessions (an
                      unprotected caller can claim any address)
  -h, --help          show this help and exit
  -V, --version       show the version and exit

binkd must log at loglevel 3 or more (Debian's default is 4). Names become
plain text: control bytes and "|" turn into spaces, a missing name is written
as "Sysop". An address that is not zone:net/node[.point] (0 to 32767 each),
and a requester whose zone does not begin with 1 to 6 (KESTRO finds
requesters by "From 1" to "From 6"), are skipped with a warning on standard
error naming the log and line.

Exit status:
  0  every input was read and the requests written
  1  an input could not be read, or the output could not be written (a full
     disk): a message names the file, and FILE is left as it was
  2  a usage error
)";
}

std::string VersionText() { return std::string(ProgramName) + " " + KESTRO_VERSION + "\n"; }

}  // namespace kestro::convert
