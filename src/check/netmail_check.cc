// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/netmail_check.h"

#include "config/configuration.h"
#include "dosfs/prepare_path.h"
#include "fido/message_numbering.h"
#include "platform/dos_messages.h"
#include "platform/host_inspection.h"

namespace kestro {
namespace {

// Examines the directory that holds a run's answers and reports what would stop a run, or make it
// number wrongly, when it writes there. CheckNetmailDirectory leads the way: it turns the
// configured text into a host directory, and an empty text, a finding about links or a path that
// does not resolve ends the check early. The right to create files is tested before the right to
// list them, and the numbering is examined only when both are held. Leftover temporary files are
// noted last.
Text LineOnePlace() { return Text(ConfigurationName) + ", line " + std::to_string(config_line::NetmailDir); }

// The host directory the configured text leads to; the failure a run stops
// with when it writes an answer there, otherwise.
std::optional<Failure> FindNetmailDirectory(CheckRun& run, const Text& configured, std::string& directory) {
  // FailureOf turns the stop into a returned value, so no value means success, and the directory
  // is set only then.
  return FailureOf([&] {
    platform::HostPath host;
    // The added backslash ends the text as a directory with no file name after it, so the full
    // host path is that of the directory itself.
    platform::Status resolved = run.view.Resolve(PreparePath(run.view, configured + "\\"), host);
    if (!resolved.ok()) StopWithFailure(resolved.message());
    directory = host.Full();
  });
}

void CheckNumbering(CheckRun& run, const Text& configured, const Text& shown) {
  int16_t highest = 0;
  // The highest number stays 0 when the count fails, so the failure has to be tested first;
  // otherwise it would be reported as an empty area.
  std::optional<Failure> stop = FailureOf([&] { highest = HighestMessageNumber(run.lookup, configured); });
  if (stop) {
    platform::HostPath host;
    Text place = stop->file;
    // The failure names the file as the run knows it; the host path replaces that name only when
    // it resolves.
    if (run.view.Resolve(PreparePath(run.view, stop->file), host).ok()) place = ShownHostPath(run, host.Full());
    run.Problem(place, "its number is beyond 16 bits, so a run with a request to answer stops with \"" +
                                stop->message + "\" in module FIDO; rename or move the message");
  } else if (highest == LastMessageNumber) {
    // One more than 32767 does not fit the 16-bit number, while a highest of 32766 still leaves
    // room for one answer and gives no finding.
    run.Problem(shown, "holds a message numbered 32767, the highest a message can have, so a run with a request "
                       "to answer stops with \"Overflow\"; renumber the area (crashmail: crashmaint MAINT PACK) "
                       "or move the messages away");
  } else if (highest == 0) {
    run.Problem(shown, "holds no stored message, so the first answer would be 1.msg, which crashmail never "
                       "exports; create an empty 1.msg first: touch " + ShellWord(shown + "/1.msg"));
  }
}

void NoteTemporaries(CheckRun& run, const std::string& directory) {
  std::vector<platform::HostEntry> entries;
  (void)platform::ListHostEntries(directory, entries);
  // The listing's status is dropped, so a failure to list gives no finding of its own here.
  for (const platform::HostEntry& entry : entries) {
    if (!entry.name.starts_with(platform::HiddenFilePrefix)) continue;
    run.Note(ShownHostPath(run, platform::JoinHostPath(directory, entry.name)),
             "a temporary file of a run that was killed while it wrote an answer (or of one writing now); no "
             "tosser reads it, and the next run removes it once its run has ended");
  }
}

}  // namespace

void CheckNetmailDirectory(CheckRun& run, const ConfigurationSeen& configuration) {
  if (!configuration.netmailDir) return;
  const Text& configured = *configuration.netmailDir;
  // This has to come before the backslash is added below: an empty text would become "\", the
  // root, and pass as a real directory.
  if (configured.empty()) {
    run.Problem(LineOnePlace(), "empty, so the answers would be written into the root directory /; write the "
                                "netmail directory there");
    return;
  }
  if (CheckLinksOnTheWay(run, configured + "\\", "the netmail directory", "a run with a request to answer")) return;
  std::string directory;
  if (std::optional<Failure> stop = FindNetmailDirectory(run, configured, directory)) {
    // Only a path that does not exist gets the mkdir advice; for other failures correcting the
    // line is the one fix offered.
    Text why = stop->message == msg::PathNotFound ? "does not exist" : "is no directory a run can use";
    Text fix = stop->message == msg::PathNotFound ? "create it (mkdir -p " + ShellWord(configured) + ") or " : "";
    run.Problem(LineOnePlace(), "the netmail directory " + Quoted(configured) + " " + why +
                                    ", so a run with a request to answer stops with \"" + stop->message + "\"; " +
                                    fix + "correct the line");
    return;
  }
  Text shown = ShownHostPath(run, directory);
  // A directory this user may not list holds no message as far as a look
  // can tell: its numbering is not looked at.
  if (!platform::MayCreateEntriesIn(directory)) {
    run.Problem(shown, "this user may not create files in the netmail directory, so a run with a request to "
                       "answer stops with \"Path/File access error\"; run kestro as the user the tosser runs as, "
                       "or give that user write access");
  } else if (!platform::MayListEntriesIn(directory)) {
    run.Problem(shown, "this user may not list the netmail directory, so a run cannot see which numbers are "
                       "taken and numbers its answers as if it held no message; run kestro as the user the tosser "
                       "runs as, or give that user read access");
  } else {
    CheckNumbering(run, configured, shown);
  }
  NoteTemporaries(run, directory);
}

}  // namespace kestro
