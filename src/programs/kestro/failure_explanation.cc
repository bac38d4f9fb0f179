// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/kestro/failure_explanation.h"

#include <utility>

#include "config/configuration.h"
#include "dispatch/dispatch.h"
#include "fido/stored_message.h"
#include "platform/dos_messages.h"
#include "runtime/text.h"
#include "scan/scan.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// Builds the one-line explanation of a failed run from the failure's file, line, step and message.
// FailureExplanation joins the place, the step and a likely cause. Cause does the choosing: it
// matches the message against the known DOS messages and, where the wording depends on what was
// being worked on, asks SubjectOf and passes the subject to a helper such as MissingFile or
// BadNumber. It also returns whether this hint is added at the end.
constexpr std::string_view CheckHint = " (run kestro --check)";

// What the failing step worked on.
enum class Subject { Configuration, LogList, Log, AnswerText, PendingList, Report, History, Netmail, Other };

// File names are compared first, so a known file decides the subject whatever step failed; module
// and step segment settle the rest. The name is upper-cased to ignore case, which works only while
// the constants it meets are upper-case too; LogListName is therefore converted as well.
Subject SubjectOf(const Failure& failure) {
  Text file = ToUpper(failure.file);
  if (file == ConfigurationName) return Subject::Configuration;
  if (file == ToUpper(LogListName)) return Subject::LogList;
  if (file == AnswerTextName) return Subject::AnswerText;
  if (file == PendingListName) return Subject::PendingList;
  if (file == ReportName) return Subject::Report;
  if (file == HistoryLookupName) return Subject::History;
  if (failure.module == Module::Fido) return Subject::Netmail;
  if (!file.empty() && failure.step.segment == ScanSegment) return Subject::Log;
  return Subject::Other;
}

// Only three lines of the configuration have a name here; a bad number on another line gets the
// general wording.
Text OwnAddressPartName(int64_t line) {
  if (line == config_line::OwnZone) return "the own zone";
  if (line == config_line::OwnNet) return "the own net";
  if (line == config_line::OwnNode) return "the own node";
  return "a number";
}

// Gives a cause per subject. Log, Netmail and Other share the default wording.
Text MissingFile(Subject subject) {
  switch (subject) {
    case Subject::Configuration:
      return "the configuration is missing; kestro works in the current directory, or in the one given with -C";
    case Subject::LogList: return "the log list is missing; it names the mailer logs, one per line";
    case Subject::AnswerText: return "the answer text is missing";
    case Subject::PendingList:
    case Subject::Report:
      return "it is a symbolic link that leads nowhere, or it vanished while this run worked (was another "
             "kestro running in this directory?)";
    case Subject::History: return "the history was removed while this run worked";
    default: return "the file is missing";
  }
}

Text ShortFile(const Failure& failure, Subject subject) {
  if (subject != Subject::Configuration) return "the file ended before a line the run needs";
  int64_t lines = failure.line - 1;
  return std::to_string(lines) + (lines == 1 ? " line, " : " lines, ") + std::to_string(ConfigurationLines) +
         " are needed; a file saved with LF-only line ends reads as one line";
}

// The caller passes the end of the sentence in `what`, so that overflow and type mismatch share
// the subjects: the own net with "is outside -32768 to 32767" reads "the own net is outside -32768
// to 32767". The netmail text is complete and leaves `what` out.
Text BadNumber(const Failure& failure, Subject subject, std::string_view what) {
  if (subject == Subject::Configuration) return OwnAddressPartName(failure.line) + " " + Text(what);
  if (subject == Subject::PendingList) {
    return "an address part of this request " + Text(what) +
           "; the request came from a mailer log and stops every run until the log changes";
  }
  if (subject == Subject::Netmail) {
    return "a message numbered 32767 or higher is in the netmail directory; renumber or move the messages";
  }
  return "a number " + Text(what);
}

// One DOS message stands for several causes, so subject and step together pick the text. The order
// matters: the composing step must be tested before the general log case, which takes every other
// log failure. The date is tested only after the log, pending list and answer text are ruled out.
Text IllegalCall(const Failure& failure, Subject subject) {
  if (subject == Subject::Log && failure.step == ComposingARequestEntry) {
    return "the address of a request and the operator's name of the SysOp line before it make a pending entry "
           "longer than 32767 bytes; it stops every run until the log changes";
  }
  if (subject == Subject::Log) {
    return "the From line of a request has no comma at or after column 18; it stops every run until the log "
           "changes";
  }
  if (subject == Subject::PendingList) {
    return "the address of this request is not of the form zone:net/node; the request came from a mailer log "
           "and stops every run until the log changes";
  }
  if (subject == Subject::AnswerText) return "the answer text is longer than 32767 bytes with its line ends";
  if (failure.step == DatingAMessage) return "the system date is after the year 2078";
  return "a text grew longer than 32767 bytes";
}

// The clause about stopping every run is added for logs only, and the remark on LF-only line ends
// follows in both cases, so the pieces must keep reading as one sentence.
Text LongLine(Subject subject) {
  Text cause = "a line longer than 32766 bytes";
  if (subject == Subject::Log) cause += " stops every run until the log changes";
  return cause + "; a file saved with LF-only line ends reads as one long line";
}

// The likely cause, and whether kestro --check finds it.
std::pair<Text, bool> Cause(const Failure& failure) {
  // The tests below compare the message's exact text and the first match returns. The view borrows
  // from `failure`, which outlives this call.
  Subject subject = SubjectOf(failure);
  std::string_view m = failure.message;
  // The hint to run the check is withheld for the pending list and the report.
  if (m == msg::FileNotFound) return {MissingFile(subject), subject != Subject::PendingList && subject != Subject::Report};
  if (m == msg::PathNotFound) {
    if (subject == Subject::Netmail) return {"the netmail directory of line 1 of KESTRO.CFG does not exist", true};
    return {"a directory on the way to the file does not exist", true};
  }
  if (m == msg::InputPastEndOfFile) return {ShortFile(failure, subject), true};
  if (m == msg::BadFileNameOrNumber) return {"a blank line in the log list; remove it", true};
  if (m == msg::BadFileName) {
    // This goes before the 8.3 explanation because a list with LF-only line ends is read as one
    // long name with the LFs inside; the cause is then the list, not the name.
    if (HoldsControlByte(failure.file)) {
      return {"the name holds control bytes: the list it came from has LF-only line ends", true};
    }
    return {"a name DOS refuses (8.3 parts, none of + , ; = [ ] |, one dot, 129 characters at most)", true};
  }
  if (m == msg::DeviceUnavailable) return {"a drive other than C:, the host's root", true};
  if (m == msg::PathFileAccessError) {
    return {"this user may not use it so: a read-only file, a file with a second hard link, a directory, FIFO, "
            "socket or device of that name, a directory that refuses new files, or a file or link of another user",
            true};
  }
  if (m == msg::PermissionDenied) return {"a read-only file system", false};
  if (m == msg::DiskFull) return {"the file system is full, or a quota or the file size limit was reached", false};
  if (m == msg::TooManyFiles) return {"no file handle is left", false};
  if (m == msg::OutOfStringSpace) return {LongLine(subject), true};
  if (m == msg::IllegalFunctionCall) return {IllegalCall(failure, subject), true};
  // Overflow and type mismatch differ only in the phrase they hand to BadNumber.
  if (m == msg::Overflow) return {BadNumber(failure, subject, "is outside -32768 to 32767"), true};
  if (m == msg::TypeMismatch) return {BadNumber(failure, subject, "has a type mark that does not fit it"), true};
  if (m == msg::FeatureUnavailable) return {"the file system lacks hard links, which kestro needs", false};
  if (m == msg::FileAlreadyOpen || m == msg::BadFileMode || m == msg::BadRecordNumber) {
    return {"a fault in kestro itself; please report the failure line", false};
  }
  // The fallback for a message that none of the tests matched; it quotes the message so that the
  // reader still learns what was reported.
  return {"the storage device reported a failure (" + failure.message + ")", false};
}

// The file and line, as far as the failure names them. A short
// configuration names no line: the line it could not read is not there.
Text Place(const Failure& failure) {
  // Without a file the line number is left out too, as it would refer to nothing.
  if (failure.file.empty()) return "";
  Text place = CaretNotation(failure.file);
  // Decided by the message alone, so the line number is dropped for whichever file ended too
  // early.
  bool shortConfiguration = failure.message == msg::InputPastEndOfFile;
  if (failure.line > 0 && !shortConfiguration) place += ", line " + std::to_string(failure.line);
  return place + ": ";
}

}  // namespace

// Each part brings its own separator, so a missing file or an empty step leaves no stray colon
// behind. Cause is reached in all cases and gives a text even for an unknown message, so the line
// does not end without a cause.
Text FailureExplanation(const Failure& failure) {
  Text line = "kestro: " + Place(failure);
  if (!failure.step.words.empty()) line += Text(failure.step.words) + ": ";
  auto [cause, checkFindsIt] = Cause(failure);
  line += cause;
  if (checkFindsIt) line += CheckHint;
  return line + "\n";
}

}  // namespace kestro
