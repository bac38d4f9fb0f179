// logfile.cfg and the logs it lists, read as the scan reads them: the names
// a run refuses or cannot find, and the log lines that stop every run.
#include <cctype>

#include "check/check_context.h"
#include "dispatch/dispatch.h"
#include "dosfs/prepare_path.h"
#include "platform/dos_messages.h"
#include "platform/dos_name.h"
#include "platform/host_inspection.h"
#include "runtime/text.h"
#include "scan/scan.h"

namespace kestro {
namespace {

// Lone LFs in a log show in its first bytes; a log is not read twice whole.
constexpr int64_t LogStartExamined = 1 << 20;

// An 8.3 name for a host file that has none: its letters, digits, "_" and
// "-", the base before its last "." cut to 8 and what follows cut to 3.
Text DosNameFor(std::string_view hostName) {
  auto keep = [](std::string_view part, size_t most) {
    Text kept;
    for (unsigned char c : part) {
      if (std::isalnum(c) || c == '_' || c == '-') kept += static_cast<char>(std::toupper(c));
    }
    return kept.substr(0, most);
  };
  size_t dot = hostName.rfind('.');
  Text base = keep(hostName.substr(0, dot == std::string_view::npos ? hostName.size() : dot), platform::MaxBaseLength);
  Text extension = dot == std::string_view::npos ? Text() : keep(hostName.substr(dot + 1), platform::MaxExtensionLength);
  if (base.empty()) base = "MAILER";
  return extension.empty() ? base : base + "." + extension;
}

// The host directory a listed name's last component lies in, or nothing
// when the run could not get there.
std::optional<std::string> HostDirectoryOf(CheckRun& run, std::string_view listed) {
  size_t separator = listed.find_last_of("\\/");
  if (separator == std::string_view::npos) return run.view.CurrentDirectory();
  Text directory = Text(listed.substr(0, separator + 1));
  platform::HostPath host;
  std::optional<Failure> refused = FailureOf([&] {
    if (!run.view.Resolve(PreparePath(run.view, directory), host).ok()) host.directory.clear();
  });
  if (refused || host.directory.empty()) return std::nullopt;
  return host.Full();
}

// The host entry a listed name's last component meant: one whose name is
// that component, in any case.
std::optional<platform::HostEntry> MeantHostEntry(CheckRun& run, std::string_view listed) {
  std::optional<std::string> directory = HostDirectoryOf(run, listed);
  if (!directory) return std::nullopt;
  std::vector<platform::HostEntry> entries;
  if (!platform::ListHostEntries(*directory, entries).ok()) return std::nullopt;
  size_t separator = listed.find_last_of("\\/");
  std::string last = platform::UpperCaseAscii(listed.substr(separator == std::string_view::npos ? 0 : separator + 1));
  for (const platform::HostEntry& entry : entries) {
    if (platform::UpperCaseAscii(entry.name) == last) return entry;
  }
  return std::nullopt;
}

void ExplainRefusedName(CheckRun& run, const Text& place, std::string_view listed, const Failure& refused) {
  Text stops = ", so every run stops there with \"" + refused.message + "\"";
  if (HoldsControlByte(listed)) {
    run.Problem(place, Quoted(listed) + " holds control bytes, which no name may hold" + stops +
                           "; when they are LF line ends, give the list CR LF line ends (see above)");
  } else if (refused.message == msg::DeviceUnavailable) {
    run.Problem(place, Quoted(listed) + " names a drive other than C:, the host's root" + stops +
                           "; write the path without its drive");
  } else if (std::optional<platform::HostEntry> meant = MeantHostEntry(run, listed)) {
    Text name = DosNameFor(meant->name);
    run.Problem(place, Quoted(listed) + " is no name DOS allows, and the log " + Quoted(meant->name) +
                           " has no 8.3 name" + stops + "; rename the log (mv " + ShellWord(meant->name) + " " +
                           name + ") or give it that name with a link (ln -s " + ShellWord(meant->name) + " " +
                           name + "), and list " + name);
  } else {
    run.Problem(place, Quoted(listed) +
                           " is no name DOS allows (8.3 parts, none of + , ; = [ ] | and one dot at most)" + stops +
                           "; list the log by its 8.3 name");
  }
}

// Why the run finds no ordinary file of the listed name.
Text WhyNotFound(CheckRun& run, std::string_view name) {
  platform::HostPath host;
  platform::Status resolved = run.view.Resolve(PreparePath(run.view, name), host);
  if (!resolved.ok()) return "its directory does not exist";
  if (!host.exists) return "it does not exist";
  std::vector<platform::HostEntry> entries;
  (void)platform::ListHostEntries(host.directory, entries);
  for (const platform::HostEntry& entry : entries) {
    if (entry.name != host.name) continue;
    if (entry.kind == platform::EntryKind::Directory) return "it is a directory, not a file";
    if (entry.kind == platform::EntryKind::SymbolicLink) return "it is a symbolic link to no regular file";
  }
  return "it is no regular file (a FIFO, a socket or a device)";
}

void ExplainMissingLog(CheckRun& run, const Text& place, std::string_view name) {
  run.Problem(place, "the log " + Text(name) + " is not found (" + WhyNotFound(run, name) +
                         "), so the scan ends there with \"" + Text(name) +
                         " not found!!\" and exit status 0, and the logs listed after it are not read; correct "
                         "the line or remove it");
}

// The scan state a log hands on to the next: the operator's name of the
// last "SysOp:" line.
struct LogScan {
  std::optional<std::vector<Text>> ownNets;  // unknown when KESTRO.CFG has no line 7
  Text sysopName;
};

Text WhyEntryStops(const Failure& stop) {
  if (stop.message == msg::Overflow) return "has a part outside -32768 to 32767";
  if (stop.message == msg::IllegalFunctionCall) return "is not of the form zone:net/node";
  return "holds a number a run cannot read";
}

void CheckRequest(CheckRun& run, const NodeFile& log, int64_t lineNumber, const Text& fromLine, LogScan& scan) {
  Text place = log.shown + ", line " + std::to_string(lineNumber);
  Text address;
  if (FailureOf([&] { address = RequestAddress(fromLine); })) {
    run.Problem(place,
                "the From line of a request has no comma at or after column 18, so every run stops there with "
                "\"Illegal function call\" until the log changes; put the comma after the address, or remove the "
                "request");
    return;
  }
  // Without the own-net text every request counts as one that is answered.
  if (scan.ownNets && IsFromAnyOwnNet(fromLine, *scan.ownNets)) return;
  std::optional<Failure> stop =
      FailureOf([&] { DestinationOfEntry(ToUpper(TrimBoth(RequestEntry(address, scan.sysopName)))); });
  if (!stop) return;
  run.Problem(place, "the address " + Quoted(address) + " of a request " + WhyEntryStops(*stop) +
                         ", so every run stops with \"" + stop->message +
                         "\" when it answers it, until the log changes; correct the address or remove the request");
}

// The lines of the log a run looks at: SysOp lines, requests and their From
// lines; every other line is passed over as the scan passes it.
std::optional<Failure> ScanLog(CheckRun& run, const NodeFile& log, LogScan& scan, int64_t& firstLineFeedLine) {
  FileTable& files = run.files;
  int number = files.FreeFileNumber();
  std::optional<Failure> stop = FailureOf([&] {
    files.OpenFile(log.name, FileMode::ReadText, number);
    LineMarks marks{SysopMark, RequestMark};
    Text line;
    while (!files.AtEndOfFile(number)) {
      files.PassPlainLines(number, marks);
      if (files.AtEndOfFile(number)) break;
      files.ReadLine(number, line);
      if (firstLineFeedLine == 0 && line.find('\n') != Text::npos) firstLineFeedLine = files.LinesRead(number);
      if (FindText(line, SysopMark) > 0) scan.sysopName = SysopName(line);
      if (FindText(line, RequestMark) == 0) continue;
      if (!ReadToFromLine(files, number, line)) break;
      CheckRequest(run, log, files.LinesRead(number), line, scan);
    }
  });
  files.CloseFile(number);
  return stop;
}

void CheckLog(CheckRun& run, std::string_view name, LogScan& scan) {
  NodeFile log = FindNodeFile(run, name);
  TextEnds start;
  (void)CountTextEnds(run.view, log.hostPath, start, LogStartExamined);
  CheckLineEnds(run, log, start,
                "the scan reads the log as one line and finds none of its requests (one over 32 KB stops every "
                "run)",
                "; for a binkd or ifcico log, kestro-convert writes the log shape kestro reads");
  int64_t firstLineFeedLine = 0;
  std::optional<Failure> stop = ScanLog(run, log, scan, firstLineFeedLine);
  if (start.loneLineFeeds == 0 && firstLineFeedLine > 0) {
    run.Problem(log.shown + ", line " + std::to_string(firstLineFeedLine),
                "holds a line end of LF alone, which a run reads as part of the line, so it runs into the next "
                "line; give the log CR LF line ends (unix2dos)");
  }
  CheckLineLength(run, log, stop, "every run", " until the log changes");
}

void CheckListedLog(CheckRun& run, const Text& place, const Text& listed, LogScan& scan) {
  Text name = ToUpper(TrimBoth(listed));
  if (name.empty()) {
    run.Problem(place, "blank, so every run stops there with \"Bad file name or number\"; remove the line");
    return;
  }
  if (CheckLinksOnTheWay(run, name, "the log " + name, "every run")) return;
  bool exists = false;
  if (std::optional<Failure> refused = FailureOf([&] { exists = run.lookup.FileExists(name); })) {
    ExplainRefusedName(run, place, TrimBoth(listed), *refused);
  } else if (!exists) {
    ExplainMissingLog(run, place, name);
  } else {
    CheckLog(run, name, scan);
  }
}

}  // namespace

void CheckLogs(CheckRun& run, const ConfigurationSeen& configuration, const Settings& settings) {
  NodeFile list = FindNodeFile(run, LogListName);
  if (!list.found) {
    run.Problem(LogListName,
                "missing, so every run stops with \"File not found\" once it has started the report; create it "
                "with the name of one mailer log per line");
    return;
  }
  CheckTrustedOwner(run, list, "every run");
  TextEnds ends;
  (void)CountTextEnds(run.view, list.hostPath, ends);
  CheckLineEnds(run, list, ends, "its names read as one name holding LF bytes, which every run refuses");
  std::vector<Text> listed;
  std::optional<Failure> stop = ReadTextLines(run, LogListName, [&](const Text& line, int64_t) { listed.push_back(line); });
  CheckLineLength(run, list, stop, "every run");
  LogScan scan;
  if (configuration.ownNetMatch) scan.ownNets = OwnNetTexts(*configuration.ownNetMatch, settings.ownNets);
  for (size_t i = 0; i < listed.size(); ++i) {
    CheckListedLog(run, list.shown + ", line " + std::to_string(i + 1), listed[i], scan);
  }
}

}  // namespace kestro
