#include "check/check_context.h"

#include "dosfs/prepare_path.h"
#include "dosfs/text_reader.h"
#include "platform/dos_messages.h"

namespace kestro {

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
  if (!run.view.Resolve(PreparePath(run.view, name), host).ok()) return file;
  file.hostPath = host.Full();
  file.shown = ShownHostPath(run, file.hostPath);
  return file;
}

Text ShownHostPath(const CheckRun& run, const std::string& hostPath) {
  std::string inside = platform::JoinHostPath(run.view.CurrentDirectory(), "");
  if (hostPath.size() < inside.size() && inside.starts_with(hostPath)) return Text(1, '.');
  return hostPath.starts_with(inside) ? hostPath.substr(inside.size()) : hostPath;
}

Text Quoted(std::string_view text) {
  Text quoted(1, '"');
  quoted.append(text);
  quoted += '"';
  return quoted;
}

Text ShellWord(std::string_view name) {
  bool plain = !name.empty();
  for (unsigned char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '/' || c == '_' || c == '-';
    plain = plain && allowed;
  }
  if (plain) return Text(name);
  Text quoted = "'";
  for (char c : name) quoted += c == '\'' ? Text("'\\''") : Text(1, c);
  return quoted + "'";
}

Text CountOf(int64_t count, std::string_view thing) {
  return std::to_string(count) + " " + Text(thing) + (count == 1 ? "" : "s");
}

std::optional<Failure> ReadTextLines(CheckRun& run, std::string_view name,
                                     const std::function<void(const Text&, int64_t)>& each, int64_t most) {
  int number = run.files.FreeFileNumber();
  std::optional<Failure> stop = FailureOf([&] {
    run.files.OpenFile(name, FileMode::ReadText, number);
    Text line;
    for (int64_t read = 0; read < most && !run.files.AtEndOfFile(number);) {
      run.files.ReadLine(number, line);
      each(line, ++read);
    }
  });
  run.files.CloseFile(number);
  return stop;
}

void CheckLineEnds(CheckRun& run, const NodeFile& file, const TextEnds& ends, std::string_view consequence,
                   std::string_view otherFix) {
  if (ends.loneLineFeeds == 0) return;
  Text how = ends.carriageReturns == 0 ? "its lines end in LF alone (as a Unix editor saves them)"
                                       : "some of its lines end in LF alone";
  Text word = ShellWord(file.shown);
  run.Problem(file.shown, how + ", and a run reads an LF as part of a line, so " + Text(consequence) +
                              "; give it CR LF line ends: unix2dos " + word + " (package dos2unix), or sed -i " +
                              "'s/\\r*$/\\r/' " + word + Text(otherFix));
}

void CheckLineLength(CheckRun& run, const NodeFile& file, const std::optional<Failure>& stop,
                     std::string_view when, std::string_view afterwards) {
  if (!stop) return;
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
