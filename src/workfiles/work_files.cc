// SPDX-License-Identifier: GPL-2.0-or-later
#include "workfiles/work_files.h"

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "platform/signal_ending.h"
#include "runtime/clock_text.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good:
// a sysop who noted an address finds the same step after any change to the code.
namespace steps {
constexpr Step AppendLineNumber{0x7665, 0x000A, "appending a line to a work file"};
constexpr Step AppendLineOpen{0x7665, 0x000B, "appending a line to a work file"};
constexpr Step AppendLineCurrentPosition{0x7665, 0x000C, "appending a line to a work file"};
constexpr Step AppendLineRawNumber{0x7665, 0x000F, "appending a line to a work file"};
constexpr Step AppendLineOpenRaw{0x7665, 0x0010, "appending a line to a work file"};
constexpr Step AppendLineSetPosition{0x7665, 0x0011, "appending a line to a work file"};
constexpr Step AppendLineWriteBytes{0x7665, 0x0012, "appending a line to a work file"};
constexpr Step AppendLineEndFileAtPosition{0x7665, 0x0016, "appending a line to a work file"};
constexpr Step CheckCanAppendFreeFileNumber{0x7665, 0x001B, "making sure the history can take a line"};
constexpr Step CheckCanAppendOpenFile{0x7665, 0x001C, "making sure the history can take a line"};
constexpr Step StartHistoryFileExists{0x7665, 0x0021, "starting the history"};
constexpr Step DropPreviousWorkFilesDelete{0x7665, 0x0028, "deleting the last run's pending list and report"};
constexpr Step StartReportConcatText{0x7665, 0x002D, "starting the report"};
}  // namespace steps

}  // namespace

void AppendLine(FileTable& files, std::string_view name, std::string_view entryText) {
  // A signal waits for the whole line: the file never ends in half of one.
  platform::SignalsHeldOff held;
  int number = files.FreeFileNumber(steps::AppendLineNumber);
  files.OpenFile(name, FileMode::AppendText, number, steps::AppendLineOpen);
  int32_t appendPosition = files.CurrentPosition(number, steps::AppendLineCurrentPosition);
  files.CloseFile(number);

  number = files.FreeFileNumber(steps::AppendLineRawNumber);
  files.OpenFile(name, FileMode::RawUpdate, number, steps::AppendLineOpenRaw);
  // A caller may go on after a failure (and append again): the file is not
  // left open.
  try {
    files.SetPosition(number, appendPosition, steps::AppendLineSetPosition);
    files.WriteBytes(number, TrimBoth(entryText) + "\r\n", steps::AppendLineWriteBytes);
    // A marker followed by more bytes than the line covers would leave those
    // stray bytes glued to the front of the next line appended: the file ends
    // after the new line instead. Bytes after a marker were never readable text.
    files.EndFileAtPosition(number, steps::AppendLineEndFileAtPosition);
  } catch (...) {
    files.CloseFile(number);
    throw;
  }
  files.CloseFile(number);
}

void CheckCanAppend(FileTable& files, std::string_view name) {
  int number = files.FreeFileNumber(steps::CheckCanAppendFreeFileNumber);
  files.OpenFile(name, FileMode::AppendText, number, steps::CheckCanAppendOpenFile);
  files.CloseFile(number);
}

void StartHistory(FileTable& files, DirectoryLookup& lookup, const platform::WallClock& clock) {
  if (lookup.FileExists(HistoryLookupName, steps::StartHistoryFileExists)) return;
  Text entryText = " Log file Started " + DateText(clock) + ", at " + TimeText(clock);
  AppendLine(files, HistoryName, entryText);
}

void DropPreviousWorkFiles(FileTable& files, DirectoryLookup& lookup) {
  for (std::string_view name : {PendingListName, ReportName}) {
    if (lookup.FileExists(name, steps::DropPreviousWorkFilesDelete))
      files.DeleteFiles(name, steps::DropPreviousWorkFilesDelete);
  }
}

void StartReport(FileTable& files, const platform::WallClock& clock, std::string_view answerSubject) {
  Text entryText = ConcatText(
      ConcatText("Today, " + DateText(clock) + ", KESTRO sent ", answerSubject, steps::StartReportConcatText),
      " to the following systems.", steps::StartReportConcatText);
  AppendLine(files, ReportName, entryText);
  AppendLine(files, ReportName, "");
}

}  // namespace kestro
