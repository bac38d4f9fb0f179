#include "workfiles/work_files.h"

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "platform/signal_ending.h"
#include "runtime/clock_text.h"

namespace kestro {

void AppendLine(FileTable& files, std::string_view name, std::string_view entryText) {
  // A signal waits for the whole line: the file never ends in half of one.
  platform::SignalsHeldOff held;
  int number = files.FreeFileNumber();
  files.OpenFile(name, FileMode::AppendText, number);
  int32_t appendPosition = files.CurrentPosition(number);
  files.CloseFile(number);

  number = files.FreeFileNumber();
  files.OpenFile(name, FileMode::RawUpdate, number);
  files.SetPosition(number, appendPosition);
  files.WriteBytes(number, TrimBoth(entryText) + "\r\n");
  // A marker followed by more bytes than the line covers would leave those
  // stray bytes glued to the front of the next line appended: the file ends
  // after the new line instead. Bytes after a marker were never readable text.
  files.EndFileAtPosition(number);
  files.CloseFile(number);
}

void CheckCanAppend(FileTable& files, std::string_view name) {
  int number = files.FreeFileNumber();
  files.OpenFile(name, FileMode::AppendText, number);
  files.CloseFile(number);
}

void StartHistory(FileTable& files, DirectoryLookup& lookup, const platform::WallClock& clock) {
  if (lookup.FileExists(HistoryLookupName)) return;
  Text entryText = " Log file Started " + DateText(clock) + ", at " + TimeText(clock);
  AppendLine(files, HistoryName, entryText);
}

void DropPreviousWorkFiles(FileTable& files, DirectoryLookup& lookup) {
  for (std::string_view name : {PendingListName, ReportName}) {
    if (lookup.FileExists(name)) files.DeleteFiles(name);
  }
}

void StartReport(FileTable& files, const platform::WallClock& clock, std::string_view answerSubject) {
  Text entryText = ConcatText(ConcatText("Today, " + DateText(clock) + ", KESTRO sent ", answerSubject),
                              " to the following systems.");
  AppendLine(files, ReportName, entryText);
  AppendLine(files, ReportName, "");
}

}  // namespace kestro
