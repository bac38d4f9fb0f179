// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/log_check.h"

#include <cctype>

#include "dispatch/dispatch.h"
#include "dosfs/prepare_path.h"
#include "platform/dos_messages.h"
#include "platform/dos_name.h"
#include "platform/host_inspection.h"
#include "runtime/text.h"
#include "scan/log_walk.h"
#include "workfiles/pending_entry.h"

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

// BINKD.LOG is the name the binkd set-up (kestro --init, kestro.service)
// gives kestro-convert's output.
constexpr std::string_view ConvertedLogName = "BINKD.LOG";

bool IsConvertedLog(std::string_view name) {
  size_t separator = name.find_last_of("\\/:");
  return name.substr(separator == std::string_view::npos ? 0 : separator + 1) == ConvertedLogName;
}

void ExplainMissingLog(CheckRun& run, const Text& place, std::string_view name) {
  Text fix = "correct the line or remove it";
  if (IsConvertedLog(name)) {
    fix = "it is what kestro-convert writes from binkd's logs, so run kestro-convert first: kestro-convert --once "
          "-o " + ShellWord(platform::JoinHostPath(run.view.CurrentDirectory(), std::string(ConvertedLogName))) +
          " /var/log/binkd/binkd.1 /var/log/binkd/binkd";
  }
  run.Problem(place, "the log " + Text(name) + " is not found (" + WhyNotFound(run, name) +
                         "), so the scan ends there with \"" + Text(name) +
                         " not found!!\" and exit status 0, and the logs listed after it are not read; " + fix);
}

// What a request found by the walk does to a run that answers it: the
// entry dispatch cannot cut or read stops every run there.
void CheckRequest(CheckRun& run, const Text& place, const Text& entry) {
  std::optional<Failure> stop = FailureOf([&] { DestinationOfEntry(EntryAsRead(entry)); });
  if (!stop) return;
  Text why = stop->message == msg::Overflow            ? "has a part outside -32768 to 32767"
             : stop->message == msg::IllegalFunctionCall ? "is not of the form zone:net/node"
                                                         : "holds a number a run cannot read";
  Text address = entry.substr(0, entry.find("  |"));
  run.Problem(place, "the address " + Quoted(address) + " of a request " + why + ", so every run stops with \"" +
                         stop->message +
                         "\" when it answers it, until the log changes; correct the address or remove the request");
}

// The failure that stops the walk of a log at one of its lines, as the run
// stops there.
void ExplainLogStop(CheckRun& run, const NodeFile& log, const Failure& stop) {
  Text place = log.shown + ", line " + std::to_string(stop.line);
  Text stops = "so every run stops there with \"" + stop.message + "\" until the log changes; ";
  if (stop.step == ReadingARequestAddress) {
    run.Problem(place, "the From line of a request has no comma at or after column 18, " + stops +
                           "put the comma after the address, or remove the request");
  } else if (stop.step == ComposingARequestEntry) {
    run.Problem(place, "the address of a request and the operator's name of the SysOp line before it make a "
                       "pending entry longer than 32767 bytes, " +
                           stops + "shorten the SysOp line or the address, or remove the request");
  } else {
    CheckLineLength(run, log, stop, "every run", " until the log changes");
  }
}

// The check's side of the walk: each listed name as a run takes it, each
// log's line ends, and every request and every stop found as a run finds
// them. A failure that would stop the run is a finding, and the check goes
// on with the next listed log.
class CheckScan : public LogVisitor {
 public:
  // `listRunsTogether`: the list has lone LFs, which its line-end finding
  // names; a listed name holding them is that finding's.
  CheckScan(CheckRun& run, const NodeFile& list, bool listRunsTogether)
      : run_(run), list_(list), listRunsTogether_(listRunsTogether) {}

  void Listed(const Text& listed, int64_t listLine, const std::function<void()>& walk) override {
    place_ = list_.shown + ", line " + std::to_string(listLine);
    Text name = ToUpper(TrimBoth(listed));
    if (name.empty()) {
      run_.Problem(place_, "blank, so every run stops there with \"Bad file name or number\"; remove the line");
      return;
    }
    if (CheckLinksOnTheWay(run_, name, "the log " + name, "every run")) return;
    log_ = {};
    firstLineFeedLine_ = 0;
    std::optional<Failure> stop = FailureOf(walk);
    if (stop && stop->step == LookingUpAListedLog) {
      if (!(listRunsTogether_ && listed.find('\n') != Text::npos)) ExplainRefusedName(run_, place_, TrimBoth(listed), *stop);
      return;
    }
    if (!log_.found) {
      CheckLineLength(run_, FindNodeFile(run_, name), stop, "every run");
      return;
    }
    if (logStart_.loneLineFeeds == 0 && firstLineFeedLine_ > 0) {
      run_.Problem(log_.shown + ", line " + std::to_string(firstLineFeedLine_),
                   "holds a line end of LF alone, which a run reads as part of the line, so it runs into the next "
                   "line; give the log CR LF line ends (unix2dos)");
    }
    if (stop) ExplainLogStop(run_, log_, *stop);
  }

  bool Missing(const Text& logName) override {
    ExplainMissingLog(run_, place_, logName);
    return false;
  }

  void Opened(const Text& logName) override {
    std::optional<TextFileSeen> seen = CheckTextFile(
        run_, logName,
        {.lineEnds = "the scan reads the log as one line and finds none of its requests (one over 32 KB stops "
                     "every run)",
         .otherFix = "; for a binkd or ifcico log, kestro-convert writes the log shape kestro reads",
         .examined = LogStartExamined});
    if (!seen) return;
    log_ = seen->file;
    logStart_ = seen->ends;
  }

  void Read(std::string_view line, int64_t number) override {
    if (firstLineFeedLine_ == 0 && line.find('\n') != std::string_view::npos) firstLineFeedLine_ = number;
  }

  void Found(const Text& entry, int64_t number) override {
    CheckRequest(run_, log_.shown + ", line " + std::to_string(number), entry);
  }

 private:
  CheckRun& run_;
  const NodeFile& list_;
  bool listRunsTogether_;
  Text place_;
  NodeFile log_;
  TextEnds logStart_;
  int64_t firstLineFeedLine_ = 0;
};

}  // namespace

void CheckLogs(CheckRun& run, const ConfigurationSeen& configuration, const Settings& settings) {
  std::optional<TextFileSeen> seen = CheckTextFile(
      run, LogListName,
      {.missing = "missing, so every run stops with \"File not found\" once it has started the report; create "
                  "it with the name of one mailer log per line",
       .trustedWhen = "every run",
       .lineEnds = "its names read as one name holding LF bytes, which every run refuses"});
  if (!seen) return;
  const NodeFile& list = seen->file;
  // Without the own-net text every request counts as one that is answered.
  std::vector<Text> ownNets;
  if (configuration.ownNetMatch) ownNets = OwnNetTexts(*configuration.ownNetMatch, settings.ownNets);
  CheckScan scan(run, list, seen->ends.loneLineFeeds > 0);
  ScanState state;
  std::optional<Failure> stop = FailureOf([&] { WalkLogs(run.files, run.lookup, ownNets, state, scan); });
  // A list of another user, which no run opens, is the owner's finding above.
  bool untrusted = stop && stop->line == 0 && stop->message == msg::PathFileAccessError;
  if (!untrusted) CheckLineLength(run, list, stop, "every run");
}

}  // namespace kestro
