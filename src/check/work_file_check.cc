// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/work_file_check.h"

#include "dispatch/dispatch.h"
#include "dosfs/prepare_path.h"
#include "platform/accounts.h"
#include "platform/abandoned_files.h"
#include "platform/directory_lock.h"
#include "platform/host_inspection.h"
#include "platform/stream_files.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The host entry a work file's name leads to, when there is one.
std::optional<platform::HostEntry> WorkFileEntry(CheckRun& run, std::string_view name) {
  platform::HostPath host;
  if (!run.view.Resolve(PreparePath(run.view, name), host).ok() || !host.exists) return std::nullopt;
  std::vector<platform::HostEntry> entries;
  (void)platform::ListHostEntries(host.directory, entries);
  for (const platform::HostEntry& entry : entries) {
    if (entry.name == host.name) return entry;
  }
  return std::nullopt;
}

// A run writes through a work file's link only when the link is the
// running user's own (a history kept elsewhere on purpose); such a link is
// no problem.
void CheckLinkedWorkFile(CheckRun& run, const std::string& hostPath, const Text& shown) {
  platform::LinkFacts link;
  (void)platform::ReadSymbolicLink(hostPath, link);
  if (!link.leadsSomewhere) {
    run.Problem(shown, "a symbolic link to " + Quoted(link.target) +
                           ", which leads nowhere, so every run stops there with \"File not found\"; remove the "
                           "link (rm " + ShellWord(shown) + ")");
  } else if (!link.ownedByThisUser) {
    run.Problem(shown, "a symbolic link to " + Quoted(link.target) +
                           " that belongs to another user, which a run never writes through: every run stops "
                           "there with \"Path/File access error\"; make it a plain file of the node directory "
                           "(cp --remove-destination " + ShellWord(link.target) + " " + ShellWord(shown) + ")");
  }
}

// What a FIFO, a socket or a device in a file's place is called.
std::optional<Text> SystemFileKind(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::Fifo: return "FIFO";
    case platform::EntryKind::Socket: return "socket";
    case platform::EntryKind::Device: return "device";
    default: return std::nullopt;
  }
}

// What a kestro-convert that was killed left beside an output in the node
// directory.
void NoteConvertTemporaries(CheckRun& run, const std::string& node) {
  std::vector<platform::HostEntry> entries;
  (void)platform::ListHostEntries(node, entries);
  for (const platform::HostEntry& entry : entries) {
    if (!platform::IsAbandoned(entry.name, {platform::ConvertTemporaryPrefix, platform::ConvertTemporarySuffix})) {
      continue;
    }
    Text shown = ShownHostPath(run, platform::JoinHostPath(node, entry.name));
    run.Note(shown, "the hidden file of a kestro-convert that was killed while it wrote its output; no run reads "
                    "it, and the next kestro-convert writing beside it removes it, or remove it: rm " +
                        ShellWord(shown));
  }
}

// The lock file: refused by a run, or held by one now.
void CheckLock(CheckRun& run, const std::string& node) {
  platform::DirectoryLock lock(node);
  std::string problem;
  platform::DirectoryLock::State state = lock.Look(problem);
  Text shown = ShownHostPath(run, lock.FilePath());
  if (state == platform::DirectoryLock::State::Refused) {
    run.Problem(shown, "the lock file " + Text(problem) +
                           ", so another account could hold the runs off, and every run ends at once with status "
                           "73; remove it: rm " + ShellWord(shown));
  } else if (state == platform::DirectoryLock::State::HeldByARun) {
    run.Note(shown, "a run is working in the node directory now (it holds this lock), so what the check read may "
                    "be changing");
  }
}

void CheckWorkFile(CheckRun& run, std::string_view name, std::string_view what) {
  std::optional<platform::HostEntry> entry = WorkFileEntry(run, name);
  if (!entry) return;
  std::string hostPath = platform::JoinHostPath(run.view.CurrentDirectory(), entry->name);
  Text shown = ShownHostPath(run, hostPath);
  if (entry->kind == platform::EntryKind::SymbolicLink) {
    CheckLinkedWorkFile(run, hostPath, shown);
    return;
  }
  if (std::optional<Text> kind = SystemFileKind(entry->kind)) {
    run.Problem(shown, "a " + *kind + ", not a regular file, so every run stops with \"Path/File access error\" "
                           "when it " + Text(what) + "; remove it: rm " + ShellWord(shown));
    return;
  }
  // A file of another user than the node directory's owner is named with
  // its chown below: chmod is no fix its owner's runs may make.
  platform::FileFacts node;
  bool ownersFile = platform::InspectFile(run.view.CurrentDirectory(), node).ok() && node.user == entry->user;
  bool readOnly = false;
  if (entry->kind == platform::EntryKind::RegularFile && ownersFile && run.view.IsReadOnly(hostPath, readOnly).ok() &&
      readOnly) {
    run.Problem(shown, "read-only, so every run stops with \"Path/File access error\" when it " + Text(what) +
                           "; make it writable: chmod u+w " + ShellWord(shown));
  }
  platform::FileFacts facts;
  if (entry->kind == platform::EntryKind::RegularFile && platform::InspectFile(hostPath, facts).ok() &&
      facts.hardLinks > 1) {
    run.Problem(shown, "has " + std::to_string(facts.hardLinks) +
                           " hard links, and a run never writes a file that has other names (it would write "
                           "them all), so every run stops with \"Path/File access error\" when it " +
                           Text(what) + "; give it a name of its own: cp " + ShellWord(shown) + " " +
                           ShellWord(shown + ".new") + " && mv " + ShellWord(shown + ".new") + " " +
                           ShellWord(shown));
  }
}

// Whether `hostPath` is where a run finds one of its work files.
bool IsWorkFile(CheckRun& run, const std::string& hostPath) {
  for (std::string_view name : {PendingListName, ReportName, HistoryLookupName}) {
    NodeFile file = FindNodeFile(run, name);
    if (file.found && file.hostPath == hostPath) return true;
  }
  return false;
}

// Every entry of the node directory belongs to the user who owns the
// directory, the one the hourly cycle runs as: a file left by a run of
// another user (root, once, by hand) is one that user's runs may not write.
// A work file of another user stops every run; any other file is a note.
void CheckOwners(CheckRun& run) {
  const std::string& node = run.view.CurrentDirectory();
  platform::FileFacts directory;
  std::vector<platform::HostEntry> entries;
  if (!platform::InspectFile(node, directory).ok() || !platform::ListHostEntries(node, entries).ok()) return;
  std::string owner = platform::UserName(directory.user);
  Text fix = "; as root: chown -h " + ShellWord(owner + ":" + platform::GroupName(directory.group)) + " ";
  for (const platform::HostEntry& entry : entries) {
    if (entry.user == directory.user) continue;
    std::string hostPath = platform::JoinHostPath(node, entry.name);
    Text shown = ShownHostPath(run, hostPath);
    Text whose = "belongs to " + platform::UserName(entry.user) + ", not to " + owner + ", who owns the node directory";
    if (IsWorkFile(run, hostPath)) {
      run.Problem(shown, whose + ", so every run as " + owner + " stops with \"Path/File access error\" when it "
                         "writes it" + fix + ShellWord(shown));
    } else {
      run.Note(shown, whose + fix + ShellWord(shown));
    }
  }
}

}  // namespace

void CheckWorkFiles(CheckRun& run) {
  const std::string& node = run.view.CurrentDirectory();
  if (!platform::MayCreateEntriesIn(node)) {
    run.Problem("the node directory " + node,
                "this user may not create files in it, so every run stops with \"Path/File access error\" when "
                "it writes the report; run kestro as the user who owns it, or give that user write access");
  }
  CheckLock(run, node);
  NoteConvertTemporaries(run, node);
  CheckWorkFile(run, PendingListName, "deletes the last run's pending list");
  CheckWorkFile(run, ReportName, "deletes the last run's report");
  CheckWorkFile(run, HistoryLookupName, "adds an answered system to the history");
  CheckOwners(run);
}

void CheckAnswerText(CheckRun& run) {
  std::optional<TextFileSeen> seen = CheckTextFile(
      run, AnswerTextName,
      {.missing = "missing, so a run with a request to answer stops with \"File not found\"; write the text of "
                  "the answer into it",
       .trustedWhen = "a run with a request to answer",
       .lineEnds = "every answer's text is one line holding bare LFs, which mail readers do not break into lines"});
  if (!seen) return;
  const NodeFile& file = seen->file;
  int64_t bodySize = 0;
  std::optional<Failure> stop = ReadTextLines(run, AnswerTextName, [&](const Text& line, int64_t) {
    bodySize += static_cast<int64_t>(line.size()) + 2;  // each line is sent with CR LF
  });
  CheckLineLength(run, file, stop, "a run with a request to answer");
  if (!stop && bodySize > MaxTextLength) {
    run.Problem(file.shown, std::to_string(bodySize) + " bytes with its line ends, more than the " +
                                std::to_string(MaxTextLength) +
                                " one answer may hold, so a run with a request to answer stops with \"Illegal "
                                "function call\"; shorten it");
  }
}

void CheckHistory(CheckRun& run) {
  // A missing history is none: a run starts one. Its line ends are told
  // after its end-of-text marker.
  std::optional<TextFileSeen> seen = CheckTextFile(run, HistoryLookupName, {});
  if (!seen) return;
  const NodeFile& file = seen->file;
  const TextEnds& ends = seen->ends;
  if (ends.bytesAfterMarker() > 0) {
    run.Problem(file.shown, "a byte 26 at offset " + std::to_string(ends.markerOffset) +
                                " ends its readable text, so the " + CountOf(ends.bytesAfterMarker(), "byte") +
                                " after it are never looked up and the systems in them are answered again; "
                                "remove the byte: tr -d '\\032' < " + ShellWord(file.shown) + " > log.new && mv "
                                "log.new " + ShellWord(file.shown));
  }
  CheckLineEnds(run, file, ends,
                "the history reads as lines that match no entry, and the systems in them are answered again");
  if (!ends.endsWithLineEnd) {
    run.Problem(file.shown, "its last line has no line end, so the next system a run answers is appended to "
                            "that line, and it is answered again by every later run; end the line: printf "
                            "'\\r\\n' >> " + ShellWord(file.shown));
  }
  std::optional<Failure> stop = ReadTextLines(run, HistoryLookupName, [](const Text&, int64_t) {});
  CheckLineLength(run, file, stop, "every run with a request to answer");
}

}  // namespace kestro
