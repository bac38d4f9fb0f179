// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/convert_run.h"

#include <string>
#include <vector>

#include "mailerlogs/binkd_log.h"
#include "mailerlogs/diagnostics.h"
#include "mailerlogs/ifcico_log.h"
#include "mailerlogs/request_lines.h"
#include "mailerlogs/session_book.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "programs/convert/handed_record.h"
#include "programs/convert/line_reader.h"

namespace kestro::convert {
namespace {

using platform::OutputFile;
using platform::StreamHandle;
using platform::StreamStatus;

constexpr std::string_view StandardInputName = "-";
// Where standard input is found by name, to tell whether it is the output.
constexpr std::string_view StandardInputPath = "/dev/stdin";

// The input that the output file is too: replacing it would lose the log
// (the mailer goes on writing to the file that was unlinked).
const std::string* InputThatIsTheOutput(const Options& options, platform::StreamFiles& files) {
  if (options.outputPath.empty()) return nullptr;
  for (const std::string& input : options.inputs) {
    std::string path = input == StandardInputName ? std::string(StandardInputPath) : input;
    if (files.SameFile(path, options.outputPath)) return &input;
  }
  return nullptr;
}

std::string DisplayName(const std::string& input) {
  return input == StandardInputName ? "standard input" : input;
}

// Writes the request of an ended session, or with --once keeps it for the
// hand-over at the end.
void WriteEndedSession(const Session& session, const Options& options, OutputFile& output,
                       EndedRequests& kept, Warnings& warnings) {
  if (session.requests == 0) return;
  if (options.protectedOnly && !session.passwordProtected) return;
  std::string why = WhyUnwritable(session);
  if (!why.empty()) {
    warnings.At(session.requestPlace, why);
    return;
  }
  if (options.once) {
    kept.push_back(RequestLines(session));
  } else {
    output.Write(RequestLines(session));
  }
}

// --once: the record is replaced first, then the output. A record written
// and an output not leaves the sessions waiting, handed over again by the
// next conversion; the other way round would hand them as new once more.
StreamStatus HandOverOnce(const Options& options, platform::StreamFiles& files, const EndedRequests& kept,
                          OutputFile& output, std::string& failedFile) {
  std::string recordPath = options.outputPath + ".handed";
  HandedRecord previous = ReadHandedRecord(files, recordPath);
  HistoryTail history = ReadHistoryTail(files, platform::DirectoryOf(options.outputPath), FirstWaitingOffset(previous));
  HandOver handOver = Decide(kept, previous, history);
  OutputFile record(files, recordPath);
  StreamStatus status = record.Open();
  if (status.ok()) {
    record.Write(RecordText(handOver.record));
    status = record.Commit();
  }
  if (!status.ok()) {
    failedFile = record.DisplayName();
    return status;
  }
  output.Write(handOver.output);
  return {};
}

// The warnings for dropped sessions: one for each of the first
// MaxDropWarnings, then one line for the rest, so that a log of a mailer
// killed a million times gives a page of warnings rather than a million.
class DroppedSessions {
 public:
  static constexpr int64_t MaxDropWarnings = 100;

  explicit DroppedSessions(Warnings& warnings) : warnings_(warnings) {}

  void Warn(const Session& session, std::string_view why) {
    last_ = session.startPlace;
    if (++count_ > MaxDropWarnings) return;
    warnings_.At(last_, "the session of process " + std::to_string(session.pid) +
                            " begun here is dropped, never written: " + std::string(why));
  }

  void Summarise() {
    if (count_ <= MaxDropWarnings) return;
    warnings_.At(last_, std::to_string(count_ - MaxDropWarnings) +
                            " more sessions begun up to here were dropped, never written, as the ones above");
  }

 private:
  Warnings& warnings_;
  int64_t count_ = 0;
  Place last_;
};

void ApplyLine(std::string_view line, const Place& place, SessionBook& book, Warnings& warnings) {
  BinkdLine binkd;
  if (ParseBinkdLine(line, binkd)) {
    ApplyBinkdLine(binkd, place, book, warnings);
    return;
  }
  IfcicoLine ifcico;
  if (ParseIfcicoLine(line, ifcico)) ApplyIfcicoLine(ifcico, place, book, warnings);
}

StreamStatus ReadLines(platform::StreamFiles& files, StreamHandle handle, std::string_view name,
                       SessionBook& book, Warnings& warnings, const OutputFile& output) {
  LineReader reader(files, handle);
  Place place{name, 0};
  std::string_view line;
  for (bool more = true; !output.failed();) {
    StreamStatus status = reader.Next(line, more);
    if (!status.ok() || !more) return status;
    ++place.line;
    book.NextLine();
    ApplyLine(line, place, book, warnings);
  }
  return {};
}

StreamStatus ReadLog(const std::string& input, std::string_view name, platform::StreamFiles& files,
                     SessionBook& book, Warnings& warnings, const OutputFile& output) {
  StreamHandle handle = files.StandardInput();
  if (input != StandardInputName) {
    StreamStatus opened = files.OpenInput(input, handle);
    if (!opened.ok()) return opened;
  }
  StreamStatus status = ReadLines(files, handle, name, book, warnings, output);
  files.CloseInput(handle);
  return status;
}

}  // namespace

int ConvertLogs(const Options& options, platform::StreamFiles& files, std::ostream& diagnostics) {
  if (const std::string* input = InputThatIsTheOutput(options, files)) {
    ReportFailure(diagnostics, options.outputPath,
                  "the output file is the input " + DisplayName(*input) + "; write the requests to another file");
    return ExitUsage;
  }
  OutputFile output(files, options.outputPath);
  StreamStatus opened = output.Open();
  if (!opened.ok()) {
    ReportFailure(diagnostics, output.DisplayName(), opened.reason());
    return ExitWithProblems;
  }
  Warnings warnings(diagnostics);
  EndedRequests kept;
  DroppedSessions dropped(warnings);
  SessionBook book([&](const Session& session) { WriteEndedSession(session, options, output, kept, warnings); },
                   [&](const Session& session, std::string_view why) { dropped.Warn(session, why); });
  std::vector<std::string> names;  // kept for the places of the whole run
  names.reserve(options.inputs.size());
  for (const std::string& input : options.inputs) names.push_back(DisplayName(input));

  for (size_t i = 0; i < options.inputs.size() && !output.failed(); ++i) {
    StreamStatus read = ReadLog(options.inputs[i], names[i], files, book, warnings, output);
    if (!read.ok()) {
      output.Abandon();
      ReportFailure(diagnostics, names[i], read.reason());
      return ExitWithProblems;
    }
  }
  if (options.once) {
    std::string failedFile;
    if (StreamStatus handed = HandOverOnce(options, files, kept, output, failedFile); !handed.ok()) {
      output.Abandon();
      ReportFailure(diagnostics, failedFile, handed.reason());
      return ExitWithProblems;
    }
  }
  dropped.Summarise();
  StreamStatus committed = output.Commit();
  if (!committed.ok()) {
    ReportFailure(diagnostics, output.DisplayName(), committed.reason());
    return ExitWithProblems;
  }
  return ExitOrdinary;
}

}  // namespace kestro::convert
