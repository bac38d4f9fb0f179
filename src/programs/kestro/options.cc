// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/kestro/options.h"

#include <getopt.h>

namespace kestro {
namespace {

// Turns the program's words into a CommandLine that tells main what to do: show a text, refuse
// with a problem, or go on with the options. ParseCommandLine lets getopt_long match each word
// against the tables and fills the options as they come; the first word that is wrong ends the
// parsing. Only then are the combinations judged, in a fixed order: the report's, the hook's,
// --init's. The helpers that word a refusal read getopt_long's global variables, so they hold good
// only right after the call that refused.
enum LongOnly {
  // Starts above the range of an unsigned char, so no long-only option can share a case with a
  // short letter or with the ':' and '?' getopt_long returns. The others count up from here:
  // NoWaitOption is 257.
  CheckOption = 256,
  NoWaitOption,
  ConfigOption,
  SrifOption,
  ProtectedOnlyOption,
  InitOption,
  AddressOption,
  OwnNetOption,
  SubjectOption,
  FromOption,
  ReportOption,
  SinceOption,
  UntilOption,
  SvgOption,
  PostOption,
  CharsetOption
};

// The null flag pointers make getopt_long return the last column, so -q and --quiet reach the same
// case. The all-zero row ends the table and has to stay last. Unique beginnings are accepted as
// well (--ver for --version), so a new name can make a beginning that worked until then ambiguous.
constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"directory", required_argument, nullptr, 'C'},
    {"quiet", no_argument, nullptr, 'q'},
    {"silent", no_argument, nullptr, 's'},
    {"check", no_argument, nullptr, CheckOption},
    {"no-wait", no_argument, nullptr, NoWaitOption},
    {"config", required_argument, nullptr, ConfigOption},
    {"srif", required_argument, nullptr, SrifOption},
    {"protected-only", no_argument, nullptr, ProtectedOnlyOption},
    {"init", required_argument, nullptr, InitOption},
    {"address", required_argument, nullptr, AddressOption},
    {"own-net", required_argument, nullptr, OwnNetOption},
    {"subject", required_argument, nullptr, SubjectOption},
    {"from", required_argument, nullptr, FromOption},
    {"report", no_argument, nullptr, ReportOption},
    {"since", required_argument, nullptr, SinceOption},
    {"until", required_argument, nullptr, UntilOption},
    {"svg", required_argument, nullptr, SvgOption},
    {"post", no_argument, nullptr, PostOption},
    {"charset", required_argument, nullptr, CharsetOption},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long report a missing argument as ':' and stay
// quiet: the caller words the message itself.
constexpr char ShortOptions[] = ":hVC:qs";

// Starts from a fresh CommandLine, so options read before the mistake are dropped. The problem
// carries neither the program's name nor a line end: RefuseUsage in main.cc adds both, with the
// hint at --help.
CommandLine UsageError(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::UsageError;
  line.problem = std::move(problem);
  return line;
}

// The word getopt_long stopped at last.
std::string_view LastWord(const std::vector<char*>& argv) {
  // optind is the index of the word to be read next. For "kestro --nosuch" it is 2 after the
  // refusal, so the word is argv[1]. The view points into the strings ParseCommandLine holds and
  // must not outlive that call.
  return optind > 0 && argv[static_cast<size_t>(optind - 1)] ? argv[static_cast<size_t>(optind - 1)] : "";
}

// The option getopt_long refused as the user wrote it: a long one by its
// name (without an "=" and what follows), a short one by its letter.
std::string RefusedOption(const std::vector<char*>& argv) {
  // "--nosuch=3" gives "--nosuch"; without an "=", find returns npos and substr keeps the whole
  // word.
  std::string_view word = LastWord(argv);
  if (word.starts_with("--")) return std::string(word.substr(0, word.find('=')));
  return std::string("-") + static_cast<char>(optopt);
}

// A long option known by its name that came with "=" and a value it takes
// none of: getopt_long names it in optopt.
bool KnownLongOptionWithValue(const std::vector<char*>& argv) {
  std::string_view word = LastWord(argv);
  // An unknown long name leaves optopt 0, while a known one refused for its value leaves the
  // table's code there: --quiet=1 sets 'q' and is told it takes no argument, --nosuch=1 is told it
  // is unknown.
  return optopt != 0 && word.starts_with("--") && word.find('=') != std::string_view::npos;
}

// The report's options make sense only with --report, and --report none of
// a run's own; the empty text when they go together.
std::string ReportOptionsProblem(const RunOptions& options) {
  const ReportOptions& report = options.report;
  bool reportOnly = !report.since.empty() || !report.until.empty() || !report.svg.empty() || report.post ||
                    report.cp437;
  if (reportOnly && !report.asked) return "options --since, --until, --svg, --post and --charset need --report";
  // Of a run's options, -C, --config and --no-wait are let through with --report, because Run
  // reads the settings and takes the directory's lock for a report too.
  if (report.asked && options.check) return "options --report and --check exclude each other";
  if (report.asked && !options.srifFile.empty()) return "options --report and --srif exclude each other";
  if (report.asked && !options.initDirectory.empty()) return "options --report and --init exclude each other";
  return "";
}

// The hook is no run: --check does not go with it, --protected-only only
// with it.
CommandLine WithHookOptionsChecked(const CommandLine& line) {
  bool hook = !line.options.srifFile.empty();
  // A line that is no run passes untouched, so --help still shows the help beside options that
  // would exclude each other.
  if (line.action != CommandLine::Action::Run) return line;
  if (hook && line.options.check) return UsageError("options --srif and --check exclude each other");
  if (!hook && line.options.protectedOnly) return UsageError("option --protected-only goes with --srif only");
  return line;
}

// --init makes a node directory and runs nothing: it goes with no option of
// a run, and the node's values go with it only.
CommandLine WithInitOptionsChecked(const CommandLine& line) {
  const RunOptions& options = line.options;
  const NodeValues& values = options.nodeValues;
  bool valuesGiven = values.address || values.ownNet || values.subject || values.fromName;
  // This also lets a usage error found by the hook's check through, so the first problem found is
  // the one reported.
  if (line.action != CommandLine::Action::Run) return line;
  if (options.initDirectory.empty()) {
    return valuesGiven ? UsageError("options --address, --own-net, --subject and --from go with --init only") : line;
  }
  // --report and --protected-only are not tested here: ReportOptionsProblem refuses the first with
  // --init, and the hook's check lets the second through only with --srif, which is refused here.
  if (options.check || !options.srifFile.empty() || !options.directory.empty() || !options.config.empty() ||
      options.noWait) {
    return UsageError("option --init goes with no option of a run, only with --address, --own-net, --subject "
                      "and --from");
  }
  return line;
}

}  // namespace

// When an option is repeated, the last one counts, and so it is with -h and -V. The scanning state
// of getopt_long is global to the process, so two threads must not be in here at once.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // getopt_long wants pointers to writable text and may reorder them, which the caller's const
  // strings do not allow. argv and optarg point into these copies, so the vector must not grow or
  // be changed once argv is filled.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  CommandLine line;
  // Zero, unlike 1, also makes glibc forget a half-read word: a call that ended at the x of "-xq"
  // leaves the q unread.
  optind = 0;  // restarts getopt_long's scanning, for every call
  opterr = 0;
  int argc = static_cast<int>(copies.size());
  // Ends at -1, when the options are used up or after a "--". Help and version do not end it, so
  // --help --nosuch is still a usage error.
  for (int option; (option = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr)) != -1;) {
    switch (option) {
      case 'h': line.action = CommandLine::Action::ShowHelp; break;
      case 'V': line.action = CommandLine::Action::ShowVersion; break;
      case 'C': line.options.directory = optarg; break;
      case 'q': line.options.quiet = true; break;
      case 's': line.options.silent = true; break;
      case CheckOption: line.options.check = true; break;
      case NoWaitOption: line.options.noWait = true; break;
      case ConfigOption: line.options.config = optarg; break;
      case SrifOption:
        // An empty srifFile stands for "no --srif" everywhere else, so "--srif=" let through would
        // start an ordinary run in place of the hook.
        if (*optarg == '\0') return UsageError("option --srif needs a file name");
        line.options.srifFile = optarg;
        break;
      case ProtectedOnlyOption: line.options.protectedOnly = true; break;
      case InitOption:
        // Empty means "no --init" to main, which would then go on to Run in the current directory
        // instead of making a new one.
        if (*optarg == '\0') return UsageError("option --init needs a directory");
        line.options.initDirectory = optarg;
        break;
      case AddressOption: line.options.nodeValues.address = optarg; break;
      case OwnNetOption: line.options.nodeValues.ownNet = optarg; break;
      case SubjectOption: line.options.nodeValues.subject = optarg; break;
      case FromOption: line.options.nodeValues.fromName = optarg; break;
      case ReportOption: line.options.report.asked = true; break;
      case SinceOption: line.options.report.since = optarg; break;
      case UntilOption: line.options.report.until = optarg; break;
      case SvgOption: line.options.report.svg = optarg; break;
      case PostOption: line.options.report.post = true; break;
      case CharsetOption:
        // The comparison is exact: "CP437" is refused.
        if (std::string_view(optarg) != "cp437" && std::string_view(optarg) != "ascii") {
          return UsageError("option --charset takes ascii or cp437, not '" + std::string(optarg) + "'");
        }
        line.options.report.cp437 = std::string_view(optarg) == "cp437";
        break;
      // Comes only from the ':' that leads ShortOptions; without it, a "-C" with nothing after it
      // would land in the default case as an unknown option.
      case ':': return UsageError("option " + RefusedOption(argv) + " needs an argument");
      // Here '?' arrives for an unknown name, an ambiguous beginning or a value not wanted. The
      // last is tested first; "--s", which begins --silent, --srif and others, is reported as
      // unknown.
      default:
        if (KnownLongOptionWithValue(argv)) return UsageError("option " + RefusedOption(argv) + " takes no argument");
        return UsageError("unknown option " + RefusedOption(argv));
    }
  }
  // getopt_long has moved words that are no options behind the others, so an optind below argc
  // means at least one is left; kestro takes none.
  if (optind < argc) return UsageError("unexpected argument '" + copies[static_cast<size_t>(optind)] + "'");
  std::string problem = ReportOptionsProblem(line.options);
  if (line.action == CommandLine::Action::Run && !problem.empty()) return UsageError(problem);
  // The hook's check runs first and --init's judges its result, so a line with both mistakes names
  // the hook's.
  return WithInitOptionsChecked(WithHookOptionsChecked(line));
}

// Written by hand beside the tables: a new option needs its row in LongOptions, its case in
// ParseCommandLine and its lines here. The exit statuses are plain digits, so they do not follow a
// change of the constants main.cc returns. The literals join into one, so every line needs its own
// line end.
std::string UsageText() {
  return "Usage: kestro [OPTION]...\n"
         "Answer FidoNet file requests from outside the own net: scan the mailer logs\n"
         "listed in logfile.cfg, queue each request, and write one netmail answer\n"
         "(N.msg) per new system into the netmail directory of KESTRO.CFG.\n"
         "\n"
         "  -C, --directory=DIR  work in the node directory DIR, not the current one\n"
         "      --config=FILE    read the settings from FILE, not from kestro.conf in\n"
         "                       the node directory (kestro.conf(5))\n"
         "  -q, --quiet          with output redirected, leave out the line counters\n"
         "                       and the credit lines (for schedulers)\n"
         "  -s, --silent         no chirps on the speaker\n"
         "      --check          check the node directory, change nothing: each problem\n"
         "                       found is printed with its fix\n"
         "      --no-wait        when another run is working in the node directory,\n"
         "                       end at once (status 75) instead of waiting for it\n"
         "      --init=DIR       create the node directory DIR (new or empty) for a\n"
         "                       binkd node with crashmail, and exit\n"
         "      --address=Z:N/F  with --init, the node's address; --own-net=TEXT,\n"
         "                       --subject=TEXT and --from=NAME give the other values\n"
         "                       (asked on a terminal when not given, else the\n"
         "                       example node's)\n"
         "      --srif=FILE      be the mailer's file-request hook for the SRIF file\n"
         "                       FILE: answer the request with a packet the mailer\n"
         "                       sends in the same session (binkd: exec \"kestro -C DIR\n"
         "                       --srif *S\" *.req)\n"
         "      --protected-only with --srif, answer password-protected sessions only\n"
         "      --report         show the request journal's report of a span of days\n"
         "                       (the last 7 days, today included, unless told):\n"
         "        --since=DATE   from DATE (YYYY-MM-DD, today or today-N; UTC)\n"
         "        --until=DATE   to DATE, included\n"
         "        --svg=FILE     write the span's chart to FILE (SVG) instead\n"
         "        --post         write the report as a message into report-area\n"
         "                       (kestro.conf(5)) instead, for the tosser to send\n"
         "        --charset=SET  ascii (the default), or cp437 for the box and shade\n"
         "                       characters of the IBM PC\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "Exit status: 0 after an ordinary run; 255 after a failure (the failure line\n"
         "names it); 2 for a usage error or a wrong settings file; 66 when the -C\n"
         "directory is missing or cannot be searched; 77 when root is asked to run in\n"
         "a node directory of another user (run kestro as that user); with --check,\n"
         "0 when nothing is wrong and 1 when a problem was found; 73 when the lock\n"
         "file .kestro.lock is not this user's own; 74 when the run's work was done\n"
         "but its output could not be written; 75 with --no-wait when another run\n"
         "holds the node directory; 128 + n when signal n ended the run. With --srif,\n"
         "0 whatever the request came to (SRIF.LOG in the node directory says what).\n"
         "With --report, 1 when the journal could not be read or the chart written.\n"
         "With --init, 73 when DIR holds something already or cannot be made.\n"
         "\n"
         "See kestro(1) for the files of the node directory.\n";
}

// KESTRO_VERSION is a macro that must expand to text; the std::string in front is what makes the +
// join it.
std::string VersionText() { return std::string("kestro ") + KESTRO_VERSION + "\n"; }

}  // namespace kestro
