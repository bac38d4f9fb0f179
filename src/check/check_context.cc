// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/check_context.h"

#include "dosfs/prepare_path.h"
#include "dosfs/text_reader.h"
#include "platform/dos_messages.h"
#include "platform/host_inspection.h"

namespace kestro {

// Collects findings about a node directory and gives the other parts of the check one way to look
// at its files. Problem and Note append to the same list in call order, told apart by the last
// flag, so reporting a finding does not stop the check. CheckTextFile finds a file by the name a
// run uses, then looks at its owner and its line ends. ReadTextLines goes through the run's own
// file table, and the failure it returns is meant for CheckLineLength to put into words.
void CheckRun::Problem(std::string_view place, std::string_view sentence) {
  findings.push_back({Text(place), Text(sentence), true});
}

void CheckRun::Note(std::string_view place, std::string_view sentence) {
  findings.push_back({Text(place), Text(sentence), false});
}

NodeFile FindNodeFile(CheckRun& run, std::string_view name) {
  NodeFile file;
  file.name = Text(name);
  file.shown = Text(name);
  // A name the run refuses is no file it could read; the caller says why.
  if (FailureOf([&] { file.found = run.lookup.FileExists(name); })) file.found = false;
  if (!file.found) return file;
  platform::HostPath host;
  // A name that does not resolve leaves found true but hostPath empty, and shown stays the name
  // the run uses.
  if (!run.view.Resolve(PreparePath(run.view, name), host).ok()) return file;
  file.hostPath = host.Full();
  file.shown = ShownHostPath(run, file.hostPath);
  return file;
}

Text ShownHostPath(const CheckRun& run, const std::string& hostPath) {
  std::string inside = platform::JoinHostPath(run.view.CurrentDirectory(), "");
  // The node directory written without its closing separator is shorter than `inside`, so the
  // prefix test below would miss it; it is shown as a dot.
  if (hostPath.size() < inside.size() && inside.starts_with(hostPath)) return Text(1, '.');
  return hostPath.starts_with(inside) ? hostPath.substr(inside.size()) : hostPath;
}

Text CountOf(int64_t count, std::string_view thing) {
  return std::to_string(count) + " " + Text(thing) + (count == 1 ? "" : "s");
}

void CheckTrustedOwner(CheckRun& run, const NodeFile& file, std::string_view when) {
  platform::FileFacts facts;
  // The order matters: hostPath is filled only for a found file. A file whose facts cannot be read
  // gives no finding here.
  if (!file.found || !platform::InspectFile(file.hostPath, facts).ok() || facts.trustedOwner) return;
  run.Problem(file.shown, "belongs to another user, and a run takes what steers it from no one but the user it "
                          "runs as and root, so " + Text(when) + " stops with \"Path/File access error\"; if its "
                          "content is yours, give it to the user kestro runs as: chown $(id -un) " +
                          ShellWord(file.shown));
}

namespace {

// The link of another user that the directory part of `prepared` passes
// through: the first directory on the way whose resolution is refused for
// it, named by resolving it as a file, which follows no link.
std::optional<std::string> DistrustedLinkOnTheWay(CheckRun& run, const Text& prepared) {
  for (size_t separator = prepared.find_first_of("\\/", 3); separator != Text::npos;
       separator = prepared.find_first_of("\\/", separator + 1)) {
    platform::HostPath host;
    platform::Status resolved = run.view.Resolve(std::string_view(prepared).substr(0, separator + 1), host);
    if (resolved.ok()) continue;
    // The first prefix that fails settles the search, since the deeper ones lead through it. A
    // refusal for another reason, such as a missing directory, is not a distrusted link and gives
    // nothing.
    if (!resolved.IsDistrusted() || !run.view.Resolve(std::string_view(prepared).substr(0, separator), host).ok()) {
      return std::nullopt;
    }
    return host.Full();
  }
  return std::nullopt;
}

}  // namespace

bool CheckLinksOnTheWay(CheckRun& run, std::string_view name, std::string_view what, std::string_view when) {
  // A name that cannot be prepared gives no finding and returns false, the same as a way without
  // such a link.
  std::optional<Text> prepared = PreparedPathOrNothing(run.view, name);
  std::optional<std::string> link = prepared ? DistrustedLinkOnTheWay(run, *prepared) : std::nullopt;
  if (!link) return false;
  Text shown = ShownHostPath(run, *link);
  run.Problem(shown, "a symbolic link of another user on the way to " + Text(what) +
                         ", which a run never follows, so " + Text(when) +
                         " stops with \"Path/File access error\"; put the directory itself in its place, or, if "
                         "the link is yours, give it to the user kestro runs as: chown -h $(id -un) " +
                         ShellWord(shown));
  return true;
}

std::optional<Failure> ReadTextLines(CheckRun& run, std::string_view name,
                                     const std::function<void(const Text&, int64_t)>& each, int64_t most) {
  int number = run.files.FreeFileNumber();
  std::optional<Failure> stop = FailureOf([&] {
    run.files.OpenFile(name, FileMode::ReadText, number);
    Text line;
    // The limit is tested before the end of the file, so nothing past the last wanted line is
    // read. The count goes up only after ReadLine succeeds, which numbers lines from 1 and keeps a
    // line that failed from `each`. The buffer is reused, so `each` must copy what it keeps.
    for (int64_t read = 0; read < most && !run.files.AtEndOfFile(number);) {
      run.files.ReadLine(number, line);
      each(line, ++read);
    }
  });
  // Reached after a failure too, because FailureOf hands it back as a value; otherwise the number
  // would stay taken in the shared file table.
  run.files.CloseFile(number);
  return stop;
}

void CheckLineEnds(CheckRun& run, const NodeFile& file, const TextEnds& ends, std::string_view consequence,
                   std::string_view otherFix) {
  if (ends.loneLineFeeds == 0) return;
  // Three lone LFs and no CR give the first wording; three lone LFs beside five CRs give the
  // second.
  Text how = ends.carriageReturns == 0 ? "its lines end in LF alone (as a Unix editor saves them)"
                                       : "some of its lines end in LF alone";
  Text word = ShellWord(file.shown);
  // The sed command strips the CRs at a line's end before adding one, so lines that already end in
  // CR LF do not get a second CR.
  run.Problem(file.shown, how + ", and a run reads an LF as part of a line, so " + Text(consequence) +
                              "; give it CR LF line ends: unix2dos " + word + " (package dos2unix), or sed -i " +
                              "'s/\\r*$/\\r/' " + word + Text(otherFix));
}

std::optional<TextFileSeen> CheckTextFile(CheckRun& run, std::string_view name, const TextFileCheck& check) {
  TextFileSeen seen{FindNodeFile(run, name), {}};
  if (!seen.file.found) {
    if (!check.missing.empty()) run.Problem(seen.file.name, check.missing);
    return std::nullopt;
  }
  if (!check.trustedWhen.empty()) CheckTrustedOwner(run, seen.file, check.trustedWhen);
  (void)CountTextEnds(run.view, seen.file.hostPath, seen.ends, check.examined);
  if (!check.lineEnds.empty()) CheckLineEnds(run, seen.file, seen.ends, check.lineEnds, check.otherFix);
  return seen;
}

void CheckLineLength(CheckRun& run, const NodeFile& file, const std::optional<Failure>& stop,
                     std::string_view when, std::string_view afterwards) {
  if (!stop) return;
  // Only this failure is tied to a line worth naming; other failures are reported against the file
  // as a whole.
  if (stop->message == msg::OutOfStringSpace) {
    run.Problem(file.shown + ", line " + std::to_string(stop->line),
                "longer than the " + std::to_string(MaxLineLength) + " bytes a line may hold, so " + Text(when) +
                    " stops there with \"Out of string space\"" + Text(afterwards) +
                    "; shorten or remove the line");
    return;
  }
  run.Problem(file.shown, "cannot be read (\"" + stop->message + "\"), so " + Text(when) +
                              " stops there; make it a readable file");
}

}  // namespace kestro
