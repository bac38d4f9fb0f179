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
  LineAppender(files).Append(name, entryText);
}

void CheckCanAppend(FileTable& files, std::string_view name) {
  int number = files.FreeFileNumber(steps::CheckCanAppendFreeFileNumber);
  files.OpenFile(name, FileMode::AppendText, number, steps::CheckCanAppendOpenFile);
  files.CloseFile(number);
}

LineAppender::LineAppender(FileTable& files) : files_(files) {}

LineAppender::~LineAppender() { Release(); }

void LineAppender::Append(std::string_view name, std::string_view entryText) {
  // A signal waits for the whole line: the file never ends in half of one.
  platform::SignalsHeldOff held;
  AppendWhileHeld(name, entryText);
}

void LineAppender::AppendToEach(std::initializer_list<std::string_view> names, std::string_view entryText) {
  platform::SignalsHeldOff held;
  for (std::string_view name : names) AppendWhileHeld(name, entryText);
}

void LineAppender::AppendWhileHeld(std::string_view name, std::string_view entryText) {
  Text line = TrimBoth(entryText) + "\r\n";
  int number = HeldNumber(name);
  // A caller may go on after a failure (and append again): the file is not
  // left open.
  try {
    if (number != 0 && files_.WriteBytesAtEnd(number, line, steps::AppendLineWriteBytes)) return;
  } catch (...) {
    Drop(number);
    throw;
  }
  // Lengthened or cut meanwhile: the line goes where opening it afresh puts it.
  if (number != 0) Drop(number);
  number = OpenAtAppendPosition(name);
  try {
    files_.WriteBytes(number, line, steps::AppendLineWriteBytes);
    // A marker followed by more bytes than the line covers would leave those
    // stray bytes glued to the front of the next line appended: the file ends
    // after the new line instead. Bytes after a marker were never readable
    // text.
    files_.EndFileAtPosition(number, steps::AppendLineEndFileAtPosition);
  } catch (...) {
    Drop(number);
    throw;
  }
}

void LineAppender::CheckCanAppend(std::string_view name) {
  if (HeldNumber(name) == 0) kestro::CheckCanAppend(files_, name);
}

void LineAppender::Release() {
  for (const Held& file : held_) files_.CloseFile(file.number);
  held_.clear();
}

int LineAppender::HeldNumber(std::string_view name) {
  for (const Held& file : held_) {
    if (file.name != name) continue;
    if (files_.OpenAlone(file.number)) return file.number;
    Drop(file.number);
    return 0;
  }
  return 0;
}

// The append position is found in one opening and the file held in a
// second, so that a marker found there is replaced by the first line.
int LineAppender::OpenAtAppendPosition(std::string_view name) {
  int number = files_.FreeFileNumber(steps::AppendLineNumber);
  files_.OpenFile(name, FileMode::AppendText, number, steps::AppendLineOpen);
  int32_t appendPosition = files_.CurrentPosition(number, steps::AppendLineCurrentPosition);
  files_.CloseFile(number);

  number = files_.FreeFileNumber(steps::AppendLineRawNumber);
  files_.OpenFile(name, FileMode::RawUpdate, number, steps::AppendLineOpenRaw);
  held_.push_back({std::string(name), number});
  try {
    files_.SetPosition(number, appendPosition, steps::AppendLineSetPosition);
  } catch (...) {
    Drop(number);
    throw;
  }
  return number;
}

void LineAppender::Drop(int number) {
  files_.CloseFile(number);
  std::erase_if(held_, [&](const Held& file) { return file.number == number; });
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
  LineAppender report(files);
  report.Append(ReportName, entryText);
  report.Append(ReportName, "");
}

}  // namespace kestro
