// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/kestro/report_command.h"

#include <optional>

#include "config/configuration.h"
#include "dispatch/dispatch.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "fido/message_id_serials.h"
#include "fido/message_numbering.h"
#include "journal/request_journal.h"
#include "platform/dos_messages.h"
#include "platform/error_output.h"
#include "platform/exit_status.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/stream_files.h"
#include "platform/terminal.h"
#include "platform/wall_clock.h"
#include "report/report_post.h"
#include "report/svg_chart.h"
#include "report/text_report.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

// Turns the --report options into a span of days, then into a text report, a chart or a posted
// message. AskedReportSpan settles the span from the options, settings and clock, and ReportKestro
// takes that span and reads the journal once into a RequestTally, from which both the chart and
// the text are made. Each step that fails writes its own line to the error output and hands back
// an empty span, false or an exit status, so callers just return.
std::string DateHelp(std::string_view option, std::string_view text) {
  return "kestro: " + std::string(option) + " '" + CaretNotation(text) +
         "' is no date: YYYY-MM-DD, today or today-N (UTC)\n";
}

// The span asked for, or nothing after saying on standard error what is
// wrong with it.
std::optional<ReportSpan> SpanOf(const ReportOptions& report, int64_t today, platform::ErrorOutput& errors) {
  // Settled before the first day, because that day's default is counted back from this one and not
  // from today.
  std::optional<int64_t> until = report.until.empty() ? today : ParseDayText(report.until, today);
  if (!until) {
    errors.Write(DateHelp("--until", report.until));
    return std::nullopt;
  }
  // Both ends belong to the span, hence the minus 1: with 7 days and an until of day 20, since
  // becomes 20 - 6 = 14, and 14 to 20 are seven days.
  std::optional<int64_t> since =
      report.since.empty() ? *until - (DefaultReportDays - 1) : ParseDayText(report.since, today);
  if (!since) {
    errors.Write(DateHelp("--since", report.since));
    return std::nullopt;
  }
  // Equal days pass and give a span of one day.
  if (*since > *until) {
    errors.Write("kestro: --since " + DateText(*since) + " comes after --until " + DateText(*until) + "\n");
    return std::nullopt;
  }
  return ReportSpan{*since, *until};
}

// Reads the journal into `tally`; false after saying why it could not be
// read. No journal yet is no problem: the report then counts nothing.
bool ReadInto(ReportHost& host, RequestTally& tally, JournalReading& reading) {
  platform::Status status =
      ReadJournal(host.fileSystem, tally, reading, SecondsOf(UniversalTimeOf(host.wallClock)) + ClockStepAllowance);
  if (status.ok()) return true;
  std::string journal = platform::JoinHostPath(host.fileSystem.CurrentDirectory(), JournalFileName);
  // A missing journal is known only by this message text. True lets ReportKestro go on with the
  // empty tally, while any other failure ends the report.
  if (status.message() == msg::FileNotFound) {
    host.errors.Write("kestro: no request journal " + CaretNotation(journal) +
                      " yet: 'journal yes' in kestro.conf starts one (kestro.conf(5))\n");
    return true;
  }
  host.errors.Write("kestro: " + CaretNotation(journal) + ": " + std::string(status.message()) + "\n");
  return false;
}

// The chart replaces `file` whole, or leaves it as it was.
bool WriteChart(ReportHost& host, const std::string& file, const std::string& svg) {
  platform::OutputFile chart(host.streams, file);
  // When Open fails, the write and the commit are both skipped and its status reaches the error
  // line below; otherwise the status of Commit decides.
  platform::StreamStatus status = chart.Open();
  if (status.ok()) {
    chart.Write(svg);
    status = chart.Commit();
  }
  if (status.ok()) return true;
  host.errors.Write("kestro: " + CaretNotation(file) + ": " + status.reason() + "; the chart was not written\n");
  return false;
}

// The report as a stored message, with the control lines of an answer when
// `kludges yes`: its CHRS names code page 437 for the box characters, none
// for plain ASCII.
StoredMessage ReportMessageOf(ReportHost& host, const RunOptions& options, const Settings& settings,
                              const Configuration& config, const ReportSpan& span, const std::string& report) {
  ReportPost post{settings.reportArea, settings.reportTo, config.answerFrom,
                  "File requests " + DateText(span.since) + " to " + DateText(span.until),
                  {config.ownZone, config.ownNet, config.ownNode, 0}};
  StoredMessage message = ReportMessage(post, report);
  // Without kludges the message stays as ReportMessage built it, and no serial source is set up.
  if (!settings.kludges) return message;
  DispatchSettings dispatch = DispatchSettingsOf(config, settings);
  // Set after DispatchSettingsOf so that the report's own character set replaces whatever the
  // answers use. The dereference relies on kludges being filled whenever the setting is on, which
  // the return above has made sure of here.
  dispatch.kludges->legacyCharset = options.report.cp437 ? "CP437" : "";
  MessageIdSerials serials(host.serialCounter, host.wallClock);
  AddAnswerControlLines(message, dispatch, &serials, host.wallClock);
  return message;
}

// Loads the node's configuration only now, since a report that is shown or charted does not need
// it. A Failure thrown by any step in the try block becomes ExitFailure.
int Post(ReportHost& host, const RunOptions& options, const Settings& settings, const ReportSpan& span,
         const std::string& report) {
  // Declared outside the try block so that the handler can still close the files.
  FileTable files(host.fileSystem);
  DirectoryLookup lookup(host.fileSystem);
  try {
    Configuration config = LoadConfiguration(files);
    StoredMessage message = ReportMessageOf(host, options, settings, config, span, report);
    MessageNumbering numbering(files, lookup);
    int16_t number = WriteStoredMessage(numbering, host.wallClock, message);
    // Closed before the success line, so that nothing is announced as posted until closing has
    // returned.
    files.CloseAllFiles();
    // Quiet drops this confirmation alone; the failure line in the handler is written regardless.
    if (!options.quiet) {
      host.terminal.Write("kestro --report: posted as message " + std::to_string(number) + " in " +
                          CaretNotation(settings.reportArea) + "\n");
    }
    return ExitOrdinary;
  } catch (const Failure& failure) {
    files.CloseAllFiles();
    host.errors.Write("kestro --report --post: " + failure.Line() + "; nothing was posted\n");
    return ExitFailure;
  }
}

}  // namespace

// The area is checked before the dates, so when both are wrong only the missing area is reported.
std::optional<ReportSpan> AskedReportSpan(const RunOptions& options, const Settings& settings,
                                          const platform::WallClock& clock, platform::ErrorOutput& errors) {
  if (options.report.post && settings.reportArea.empty()) {
    errors.Write("kestro: --post needs the area to post to: 'report-area DIR' in kestro.conf (kestro.conf(5))\n");
    return std::nullopt;
  }
  return SpanOf(options.report, DayNumber(UniversalTimeOf(clock).date), errors);
}

int ReportKestro(ReportHost& host, const RunOptions& options, const Settings& settings, const ReportSpan& span) {
  const ReportOptions& asked = options.report;
  RequestTally tally(span, DayNumber(UniversalTimeOf(host.wallClock).date));
  JournalReading reading;
  if (!ReadInto(host, tally, reading)) return ExitWithProblems;
  // The chart comes first: if it cannot be written, the report is neither posted nor shown. With
  // --svg and --post together, both are done from the same tally.
  if (!asked.svg.empty() && !WriteChart(host, asked.svg, SvgChart(tally))) return ExitWithProblems;
  std::string report = ReportText(tally, reading.skipped, asked.cp437 ? ReportCharset::Cp437 : ReportCharset::Ascii);
  if (asked.post) return Post(host, options, settings, span, report);
  // A chart takes the place of the shown report, so with --svg the text is built but goes nowhere
  // unless it is posted.
  if (asked.svg.empty()) host.terminal.Write(report);
  return ExitOrdinary;
}

}  // namespace kestro
