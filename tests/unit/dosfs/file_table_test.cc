// SPDX-License-Identifier: GPL-2.0-or-later
#include "dosfs/file_table.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helpers/failure_capture.h"
#include "helpers/faulty_file_system.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::FailureMessageOf;
using testing::FaultyFileSystem;
using testing::TemporaryDirectory;

// Files in a fresh working directory, seen through the real file system.
class FilesTest : public ::testing::Test {
 protected:
  // Opens `name` under the lowest free number.
  int OpenAs(const std::string& name, FileMode mode) {
    // Asking for a number does not reserve it, so it has to be opened before the next number is
    // asked for.
    int number = files_.FreeFileNumber();
    files_.OpenFile(name, mode, number);
    return number;
  }

  // Every line of `name` until AtEndOfFile says none is left.
  std::vector<std::string> ReadAllLines(const std::string& name) {
    // The file stays open when the lines are returned, so a caller can still test what happens at
    // its end and must close it.
    int number = OpenAs(name, FileMode::ReadText);
    std::vector<std::string> lines;
    while (!files_.AtEndOfFile(number)) lines.push_back(files_.ReadLine(number));
    return lines;
  }

  TemporaryDirectory dir_;
  platform::PosixFileSystem fs_{dir_.path()};
  // files_ works through fs_, and fs_ starts from the path of dir_, so both have to be declared
  // before it.
  FileTable files_{fs_};
};

// Puts each line in brackets and writes bytes outside 32 to 126 as decimal numbers, so a stray
// line end shows in a failure: "a" with an LF becomes [a<10>].
std::string Printable(const std::vector<std::string>& lines) {
  std::string shown;
  for (const std::string& line : lines) {
    shown += "[";
    // As unsigned char a byte of 255 prints as 255 and not as -1.
    for (unsigned char c : line) {
      if (c >= 32 && c < 127) {
        shown += static_cast<char>(c);
      } else {
        shown.append(1, '<').append(std::to_string(c)).append(1, '>');
      }
    }
    shown += "] ";
  }
  return shown;
}

// `bytes` is the raw content of a file, and `lines` what ReadLine must return until the end is
// reported.
struct ReadLineCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Builds three groups: short texts for the line rules, texts that put a line end, NUL or marker at
// the edge of the read window, and lines with one odd byte at each of 71 places.
std::vector<ReadLineCase> ReadLineCases() {
  const std::string marker(1, static_cast<char>(EndOfTextMarker));
  // Lines of 998 bytes and CR LF up to 1,000 bytes or so before the end of
  // the first read window, so that the cases below can put what they test
  // at that end.
  std::string filler;
  std::vector<std::string> fillerLines;
  // Each turn adds 1,000 bytes while more than 2,000 are left, so the loop ends with between 1,001
  // and 2,000 bytes to the edge.
  while (filler.size() + 2000 < ReadBufferSize) {
    fillerLines.emplace_back(998, 'x');
    filler += fillerLines.back() + "\r\n";
  }
  const size_t toEdge = ReadBufferSize - filler.size();  // to the window's last byte
  // The filler lines come back from ReadLine too, so they have to be put before the lines a case
  // is about.
  auto withFiller = [&](std::vector<std::string> tail) {
    tail.insert(tail.begin(), fillerLines.begin(), fillerLines.end());
    return tail;
  };
  // After the filler, `edge` fills the window exactly and `edge.substr(1)` leaves one byte free.
  // Filler, `edge.substr(1)` and CR LF therefore put the CR last in the first window and the LF
  // first in the next.
  const std::string edge(toEdge, 'y');
  // A CR ends a line and takes a following LF with it, unless an LF stands right before the CR:
  // then both stay in the line. So "a", LF, CR, CR, "b" gives "a" with LF CR, then "b". A NUL
  // between LF and CR breaks that pair although it is dropped itself. Texts with a NUL are given
  // their length, since a literal alone would end at the NUL.
  std::vector<ReadLineCase> cases = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone", "one\rtwo\r", {"one", "two"}},
      {"LF alone is kept", "one\ntwo\n", {"one\ntwo\n"}},
      {"LF CR is kept", "one\n\rtwo\r\nend", {"one\n\rtwo", "end"}},
      {"LF CR CR ends after the first CR", "a\n\r\rb", {"a\n\r", "b"}},
      {"CR CR LF", "one\r\r\n", {"one", ""}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"trailing lone LF", "one\r\n\n", {"one", "\n"}},
      {"NUL bytes dropped", std::string("o\0ne\r\n\0\r\n", 9), {"one", ""}},
      {"NUL between LF and CR", std::string("a\n\0\rb", 5), {"a\n", "b"}},
      {"marker in the middle", "one\r\ntw" + marker + "o\r\nthree\r\n", {"one", "tw"}},
      {"marker after a line end", "one\r\n" + marker + "two\r\n", {"one"}},
      {"marker after a CR", "one\r" + marker + "\n", {"one"}},
      {"marker alone", marker, {}},
      {"empty file", "", {}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"line over 512 bytes", std::string(600, 'a') + "\r\nb", {std::string(600, 'a'), "b"}},
      {"line straddling the window",
       std::string(30000, 'a') + "\r\n" + std::string(30000, 'b') + "\r\n" +
           std::string(30000, 'c') + "\r\n",
       {std::string(30000, 'a'), std::string(30000, 'b'), std::string(30000, 'c')}},
      {"CR and LF split by the window", filler + edge.substr(1) + "\r\nz",
       withFiller({edge.substr(1), "z"})},
      {"LF and CR split by the window", filler + edge.substr(1) + "\n\rz\r\n",
       withFiller({edge.substr(1) + "\n\rz"})},
      {"NUL at the window's end", filler + edge.substr(1) + std::string(1, '\0') + "z\r\n",
       withFiller({edge.substr(1) + "z"})},
      {"marker first in the next window", filler + edge + marker + "z\r\n",
       withFiller({edge})},
      {"CR last in the file at the window's end", filler + edge.substr(1) + "\r",
       withFiller({edge.substr(1)})},
  };
  // A tab (a control byte that ends nothing), a NUL (dropped) and a lone LF
  // (kept) at each place of the first blocks searched for a line's end.
  for (size_t at = 0; at <= 70; ++at) {
    std::string before(at, 'a');
    std::string after(70 - at, 'b');
    cases.push_back({"tab at " + std::to_string(at), before + "\t" + after + "\r\nz\r\n", {before + "\t" + after, "z"}});
    cases.push_back({"NUL at " + std::to_string(at), before + '\0' + after + "\r\nz", {before + after, "z"}});
    // (An LF right before the CR would keep the CR in the line.)
    if (at < 70) cases.push_back({"LF at " + std::to_string(at), before + "\n" + after + "\r\nz", {before + "\n" + after, "z"}});
  }
  return cases;
}

TEST_F(FilesTest, ReadLineSplitsDosText) {
  for (const ReadLineCase& c : ReadLineCases()) {
    dir_.Write("text.txt", c.bytes);
    std::vector<std::string> lines;
    // A stop in one case is recorded and the files are closed, so that the remaining cases still
    // run and again get number 1.
    if (std::optional<Failure> failure = testing::FailureOf([&] { lines = ReadAllLines("TEXT.TXT"); })) {
      ADD_FAILURE() << c.name << ": stopped with " << failure->message;
      files_.CloseAllFiles();
      continue;
    }
    // The window cases hold many lines of 998 bytes, so the text shown is cut to 300 characters.
    EXPECT_EQ(lines, c.lines) << c.name << ": got " << Printable(lines).substr(0, 300);
    // Reading past the end fails but leaves the file open and still at its end, as the next check
    // shows.
    EXPECT_EQ(FailureMessageOf([&] { files_.ReadLine(1); }), msg::InputPastEndOfFile)
        << c.name;
    EXPECT_TRUE(files_.AtEndOfFile(1)) << c.name;
    // Frees number 1, which the checks above name outright, for the next case.
    files_.CloseFile(1);
  }
}

TEST_F(FilesTest, ReadLineHoldsLinesUpTo32766Bytes) {
  // The first line has exactly the longest length and is returned. The second is one byte longer
  // and must fail even though it has no line end.
  dir_.Write("long.txt", std::string(MaxLineLength, 'a') + "\r\n" +
                             std::string(MaxLineLength + 1, 'b'));
  int number = OpenAs("LONG.TXT", FileMode::ReadText);
  EXPECT_EQ(files_.ReadLine(number).size(), static_cast<size_t>(MaxLineLength));
  EXPECT_EQ(FailureMessageOf([&] { files_.ReadLine(number); }), msg::OutOfStringSpace);
}

TEST_F(FilesTest, ReadLineIntoReusesTheCallersText) {
  dir_.Write("text.txt", "first line\r\nsecond\r\n");
  int number = OpenAs("TEXT.TXT", FileMode::ReadText);
  // Longer than either line of the file, so any part of it that was not cleared would show in the
  // comparison.
  Text line = "left over from before";
  files_.ReadLine(number, line);
  EXPECT_EQ(line, "first line");
  files_.ReadLine(number, line);
  EXPECT_EQ(line, "second");
}

// A read position counts every byte consumed: dropped NULs, the CR and the LF
// consumed with it; AtEndOfFile consumes nothing.
TEST_F(FilesTest, CurrentPositionCountsTheBytesHandedOut) {
  // Three pieces of 5 bytes each: "one" with CR LF, "t", NUL, "wo" with CR, and "three". Positions
  // start at 1, so the reads end at 6, 11 and 16. The length 15 keeps the literal from ending at
  // its NUL.
  dir_.Write("text.txt", std::string("one\r\nt\0wo\rthree", 15));
  int number = OpenAs("TEXT.TXT", FileMode::ReadText);
  EXPECT_EQ(files_.CurrentPosition(number), 1);
  EXPECT_EQ(files_.ReadLine(number), "one");
  EXPECT_EQ(files_.CurrentPosition(number), 6);
  EXPECT_FALSE(files_.AtEndOfFile(number));
  EXPECT_EQ(files_.CurrentPosition(number), 6);
  EXPECT_EQ(files_.ReadLine(number), "two");
  EXPECT_EQ(files_.CurrentPosition(number), 11);
  EXPECT_EQ(files_.ReadLine(number), "three");
  EXPECT_EQ(files_.CurrentPosition(number), 16);
}

TEST_F(FilesTest, SetPositionRereadsAFileAtItsEnd) {
  dir_.Write("text.txt", "one\r\ntwo");
  int number = OpenAs("TEXT.TXT", FileMode::ReadText);
  files_.ReadLine(number);
  files_.ReadLine(number);
  ASSERT_TRUE(files_.AtEndOfFile(number));
  // "one" and its CR LF take positions 1 to 5, so 6 is the first byte of "two". Moving there must
  // also undo the end of file already reported.
  files_.SetPosition(number, 6);
  EXPECT_FALSE(files_.AtEndOfFile(number));
  EXPECT_EQ(files_.ReadLine(number), "two");
  files_.SetPosition(number, 1);
  EXPECT_EQ(files_.ReadLine(number), "one");
}

TEST_F(FilesTest, AppendTextOpensAtTheAppendPosition) {
  const std::string marker(1, static_cast<char>(EndOfTextMarker));
  // The last 128 bytes of a 1,000-byte file begin at index 872. A marker there is found and gives
  // position 873, one at index 871 is not and gives 1001. Of the markers at 500 and 950 the second
  // counts, giving 951.
  std::string twoMarkers(1000, 'a');
  twoMarkers[500] = twoMarkers[950] = marker[0];
  std::string atSearchStart(1000, 'a');
  atSearchStart[872] = marker[0];
  std::string beforeSearchStart(1000, 'a');
  beforeSearchStart[871] = marker[0];
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;
    int32_t position;
  } cases[] = {
      {"new file", false, "", 1},
      {"empty file", true, "", 1},
      {"100 bytes", true, std::string(100, 'a'), 101},
      {"marker as the last byte", true, std::string(99, 'a') + marker, 100},
      {"markers at 500 and 950", true, twoMarkers, 951},
      {"marker first of the last 128", true, atSearchStart, 873},
      {"marker just before the last 128", true, beforeSearchStart, 1001},
  };
  for (const Case& c : cases) {
    if (c.exists) dir_.Write("append.txt", c.bytes);
    int number = OpenAs("APPEND.TXT", FileMode::AppendText);
    EXPECT_EQ(files_.CurrentPosition(number), c.position) << c.name;
    files_.CloseFile(number);
    // Opening alone must not cut the file at its marker or add anything to it.
    EXPECT_EQ(dir_.Read("append.txt"), c.bytes) << c.name << ": file changed";
    std::filesystem::remove(dir_ / "append.txt");
  }
}

TEST_F(FilesTest, WriteBytesReplacesAndLengthensNeverShortens) {
  // Positions count from 1. Writing "abc" at 10 replaces the last of ten bytes and adds two more,
  // so the file has 12 bytes and the position moves to 13. Writing nothing at 3 changes neither
  // the file nor the position.
  struct Case {
    int32_t position;
    std::string bytes;
    std::string after;
    int32_t positionAfter;
  } cases[] = {
      {2, "abc", "0abc456789", 5},
      {10, "abc", "012345678abc", 13},
      {1, "ab", "ab23456789", 3},
      {3, "", "0123456789", 3},
  };
  for (const Case& c : cases) {
    dir_.Write("raw.dat", "0123456789");
    int number = OpenAs("RAW.DAT", FileMode::RawUpdate);
    EXPECT_EQ(files_.CurrentPosition(number), 1);
    files_.SetPosition(number, c.position);
    files_.WriteBytes(number, c.bytes);
    EXPECT_EQ(files_.CurrentPosition(number), c.positionAfter) << c.position;
    // Unbuffered: the bytes are in the file before it is closed.
    EXPECT_EQ(dir_.Read("raw.dat"), c.after) << "at " << c.position;
    files_.CloseFile(number);
  }
}

TEST_F(FilesTest, WriteBytesPastTheEndLeavesAGapOfZeros) {
  dir_.Write("raw.dat", "0123456789");
  int number = OpenAs("RAW.DAT", FileMode::RawUpdate);
  // The file ends at position 10, so byte 11 is skipped and has to read as zero once "x" is
  // written at 12.
  files_.SetPosition(number, 12);
  files_.WriteBytes(number, "x");
  EXPECT_EQ(dir_.Read("raw.dat"), std::string("0123456789\0x", 12));
}

TEST_F(FilesTest, SetPositionBelowOneIsABadRecordNumber) {
  // RAW.DAT does not exist yet, and RawUpdate creates it empty. Positions start at 1, so 0 is the
  // nearest value to be refused.
  int number = OpenAs("RAW.DAT", FileMode::RawUpdate);
  EXPECT_EQ(FailureMessageOf([&] { files_.SetPosition(number, 0); }), msg::BadRecordNumber);
  EXPECT_EQ(FailureMessageOf([&] { files_.SetPosition(number, -5); }), msg::BadRecordNumber);
}

TEST_F(FilesTest, AtEndOfFileOfRawUpdateComparesPositionAndLength) {
  dir_.Write("raw.dat", "01");
  int number = OpenAs("RAW.DAT", FileMode::RawUpdate);
  EXPECT_FALSE(files_.AtEndOfFile(number));
  // Position 3 is just past the second and last byte. Without any read, the position alone decides
  // that the end is reached.
  files_.SetPosition(number, 3);
  EXPECT_TRUE(files_.AtEndOfFile(number));
}

TEST_F(FilesTest, OperationsRefuseTheWrongMode) {
  dir_.Write("text.txt", "line\r\n");
  // Reading a file opened for appending is reported as reading past its end, whereas reading one
  // opened for RawUpdate is a bad file mode.
  struct Case {
    const char* name;
    FileMode mode;
    void (*operation)(FileTable&, int);
    std::string_view message;
  } cases[] = {
      {"ReadLine of AppendText", FileMode::AppendText,
       [](FileTable& f, int n) { f.ReadLine(n); }, msg::InputPastEndOfFile},
      {"ReadLine of RawUpdate", FileMode::RawUpdate,
       [](FileTable& f, int n) { f.ReadLine(n); }, msg::BadFileMode},
      {"WriteBytes to ReadText", FileMode::ReadText,
       [](FileTable& f, int n) { f.WriteBytes(n, "x"); }, msg::BadFileMode},
      {"WriteBytes to AppendText", FileMode::AppendText,
       [](FileTable& f, int n) { f.WriteBytes(n, "x"); }, msg::BadFileMode},
      {"AtEndOfFile of AppendText", FileMode::AppendText,
       [](FileTable& f, int n) { f.AtEndOfFile(n); }, msg::BadFileMode},
  };
  for (const Case& c : cases) {
    int number = OpenAs("TEXT.TXT", c.mode);
    EXPECT_EQ(FailureMessageOf([&] { c.operation(files_, number); }), c.message) << c.name;
    files_.CloseFile(number);
  }
  // AppendText and RawUpdate opens were among the cases, so this shows that neither opening nor a
  // refused operation touched the content.
  EXPECT_EQ(dir_.Read("text.txt"), "line\r\n");
}

TEST_F(FilesTest, NumbersOutsideTheTableOrNotOpenAreRefused) {
  dir_.Write("text.txt", "line\r\n");
  const std::string_view bad = msg::BadFileNameOrNumber;
  // 0 and 256 lie outside the table at either end. An empty name gets the same message as a bad
  // number.
  EXPECT_EQ(FailureMessageOf([&] { files_.OpenFile("TEXT.TXT", FileMode::ReadText, 0); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.OpenFile("TEXT.TXT", FileMode::ReadText, 256); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.OpenFile("", FileMode::RawUpdate, 1); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.ReadLine(3); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.AtEndOfFile(3); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.CurrentPosition(3); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.SetPosition(3, 1); }), bad);
  EXPECT_EQ(FailureMessageOf([&] { files_.WriteBytes(300, "x"); }), bad);
  // Closing is forgiving where the other operations are not: an unused number, 0 and a second
  // close all pass without a failure.
  files_.CloseFile(3);  // never opened
  files_.CloseFile(0);
  int number = OpenAs("TEXT.TXT", FileMode::ReadText);
  files_.CloseFile(number);
  files_.CloseFile(number);  // twice
  EXPECT_EQ(FailureMessageOf([&] { files_.ReadLine(number); }), bad);
}

TEST_F(FilesTest, FreeFileNumberIsTheLowestUnused) {
  dir_.Write("text.txt", "");
  for (int expected = 1; expected <= 3; ++expected) {
    EXPECT_EQ(OpenAs("TEXT.TXT", FileMode::ReadText), expected);
  }
  files_.CloseFile(2);
  EXPECT_EQ(files_.FreeFileNumber(), 2);
  // Numbers 1 and 3 are still open after the close above, so this many more opens fill the table
  // exactly, starting with the gap at 2.
  for (int i = 0; i < MaxFileNumber - 2; ++i) OpenAs("TEXT.TXT", FileMode::ReadText);
  EXPECT_EQ(FailureMessageOf([&] { files_.FreeFileNumber(); }), msg::TooManyFiles);
  // Several ReadText opens of one file are allowed, so the failure here comes from number 7 being
  // in use and not from the file.
  EXPECT_EQ(FailureMessageOf([&] { files_.OpenFile("TEXT.TXT", FileMode::ReadText, 7); }),
            msg::FileAlreadyOpen);
  files_.CloseAllFiles();
  EXPECT_EQ(files_.FreeFileNumber(), 1);
}

// Several ReadText and RawUpdate opens of one file may coexist; AppendText
// shares its file with no other open.
TEST_F(FilesTest, OpensOfOneFileConflictWhenEitherAppends) {
  const FileMode modes[] = {FileMode::ReadText, FileMode::AppendText, FileMode::RawUpdate};
  const char* names[] = {"ReadText", "AppendText", "RawUpdate"};
  dir_.Write("log.spm", "line\r\n");
  dir_.Write("other.txt", "");
  // The second spelling goes through "sub/..", which leads somewhere only if the directory exists.
  dir_.MakeDirectory("sub");
  for (int first = 0; first < 3; ++first) {
    for (int second = 0; second < 3; ++second) {
      OpenAs("LOG.SPM", modes[first]);
      // One AppendText among the two opens is enough for a conflict, whichever came first. Of the
      // nine pairs, the four made of ReadText and RawUpdate go through.
      bool conflict = modes[first] == FileMode::AppendText ||
                      modes[second] == FileMode::AppendText;
      // Spelled another way, the name still leads to the same file.
      std::string message = FailureMessageOf(
          [&] { OpenAs("sub/..//log.spm", modes[second]); });
      EXPECT_EQ(message, conflict ? msg::FileAlreadyOpen : "")
          << names[first] << " then " << names[second];
      // Another file never conflicts.
      files_.CloseFile(OpenAs("OTHER.TXT", modes[second]));
      files_.CloseAllFiles();
    }
  }
}

TEST_F(FilesTest, OpenFailsAsDosWould) {
  dir_.Write("text.txt", "line\r\n");
  dir_.Write("locked.txt", "line\r\n");
  dir_.MakeReadOnly("locked.txt");
  dir_.MakeDirectory("folder");
  // A plain open of a FIFO for reading waits for a writer, so if the file layer did not refuse it
  // the test could hang instead of failing.
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  // A missing file and a missing directory give different messages, and so do wildcards: in the
  // directory part they are a path not found, in the last part a bad file name. An empty message
  // means that the open succeeds.
  struct Case {
    const char* name;
    std::string file;
    FileMode mode;
    std::string_view message;
  } cases[] = {
      {"ReadText of a missing file", "MISSING.TXT", FileMode::ReadText, msg::FileNotFound},
      {"ReadText in a missing directory", "NODIR\\TEXT.TXT", FileMode::ReadText, msg::PathNotFound},
      {"RawUpdate in a missing directory", "NODIR\\NEW.TXT", FileMode::RawUpdate, msg::PathNotFound},
      {"a file named as a directory", "TEXT.TXT\\X", FileMode::ReadText, msg::PathNotFound},
      {"wildcard in a directory", "FOLD*\\X", FileMode::RawUpdate, msg::PathNotFound},
      {"wildcard in the name", "TEXT.*", FileMode::RawUpdate, msg::BadFileName},
      {"AppendText of a read-only file", "LOCKED.TXT", FileMode::AppendText, msg::PathFileAccessError},
      {"ReadText of a directory", "FOLDER", FileMode::ReadText, msg::PathFileAccessError},
      {"RawUpdate of a directory", "FOLDER", FileMode::RawUpdate, msg::PathFileAccessError},
      {"AppendText of a directory", "FOLDER\\", FileMode::AppendText, msg::PathFileAccessError},
      {"ReadText of a FIFO", "PIPE", FileMode::ReadText, msg::PathFileAccessError},
      {"ReadText of a read-only file", "LOCKED.TXT", FileMode::ReadText, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureMessageOf([&] { OpenAs(c.file, c.mode); }), c.message) << c.name;
    files_.CloseAllFiles();
  }
  // RawUpdate creates a missing file when it can, so the listing shows that no failed open left a
  // new file behind.
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"folder", "locked.txt", "pipe", "text.txt"}));
}

// RawUpdate settles for read access; the write then fails.
TEST_F(FilesTest, RawUpdateOfAReadOnlyFileFailsAtTheWrite) {
  dir_.Write("locked.txt", "line\r\n");
  dir_.MakeReadOnly("locked.txt");
  int number = OpenAs("LOCKED.TXT", FileMode::RawUpdate);
  // The open itself raised no failure, so a caller learns of the missing permission here at the
  // earliest.
  EXPECT_EQ(FailureMessageOf([&] { files_.WriteBytes(number, "x"); }),
            msg::PathFileAccessError);
  EXPECT_EQ(dir_.Read("locked.txt"), "line\r\n");
}

// A link that another user made is never written or read through (KESTRO run
// by root in a node directory the mailer's account can write: MESSAGE.TXT
// linked to a private file would go out in every answer); the running user's
// own links work as any file.
TEST_F(FilesTest, ALinkOfAnotherUserIsNeverWrittenOrReadThrough) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0) {
    GTEST_SKIP() << "needs root and a user nobody: only root can give a link to another user";
  }
  // The targets lie in another directory, so a change to them can only have come through a link.
  TemporaryDirectory outside;
  outside.Write("history.txt", "kept\r\n");
  outside.Write("own.txt", "own\r\n");
  auto link = [&](const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), (dir_ / name).c_str()), 0);
    // lchown changes the owner of the link itself, where chown would follow it to the target. The
    // group value -1 leaves the group as it is.
    ASSERT_EQ(lchown((dir_ / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
  };
  link(outside / "history.txt", "foreign.txt", nobody->pw_uid);
  // Its target does not exist. Appending normally creates a missing file, and here that would make
  // one outside the working directory.
  link(outside / "created.txt", "dangling.txt", nobody->pw_uid);
  link(outside / "own.txt", "own.txt", geteuid());
  struct Case {
    const char* name;
    std::string file;
    FileMode mode;
    std::string_view opening;  // the failure of opening it; "" when it opens
  } cases[] = {
      {"appending through a foreign link", "FOREIGN.TXT", FileMode::AppendText, msg::PathFileAccessError},
      {"updating through a foreign link", "FOREIGN.TXT", FileMode::RawUpdate, msg::PathFileAccessError},
      {"reading through a foreign link", "FOREIGN.TXT", FileMode::ReadText, msg::PathFileAccessError},
      {"reading through an own link", "OWN.TXT", FileMode::ReadText, ""},
      {"appending through a foreign dangling link", "DANGLING.TXT", FileMode::AppendText, msg::PathFileAccessError},
      {"appending through an own link", "OWN.TXT", FileMode::AppendText, ""},
      {"updating through an own link", "OWN.TXT", FileMode::RawUpdate, ""},
  };
  for (const Case& c : cases) {
    int number = 0;
    EXPECT_EQ(FailureMessageOf([&] { number = OpenAs(c.file, c.mode); }), c.opening) << c.name;
    // Opening for update writes nothing by itself, so a byte is written to show that the running
    // user's own link leads through to its target.
    if (c.opening.empty() && c.mode == FileMode::RawUpdate) {
      EXPECT_EQ(FailureMessageOf([&] { files_.WriteBytes(number, "x"); }), "") << c.name;
    }
    files_.CloseAllFiles();
  }
  EXPECT_EQ(outside.Read("history.txt"), "kept\r\n");
  EXPECT_FALSE(outside.Exists("created.txt"));
  // The one write put "x" at position 1 over the "o" of "own". The append case opened the file
  // without adding to it.
  EXPECT_EQ(outside.Read("own.txt"), "xwn\r\n");
}

TEST_F(FilesTest, NewFilesAreCreatedInLowerCase) {
  // Opening is enough to create the file. It stays empty when nothing is written.
  files_.CloseFile(OpenAs("NEW.DAT", FileMode::RawUpdate));
  files_.CloseFile(OpenAs("Kestro.Log", FileMode::AppendText));
  // Ten characters without a dot take the DOS shape first, so the file is created as "abcdefgh.ij"
  // and not under the name typed.
  files_.CloseFile(OpenAs("ABCDEFGHIJ", FileMode::RawUpdate));
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"abcdefgh.ij", "kestro.log", "new.dat"}));
  EXPECT_EQ(dir_.Read("new.dat"), "");
}

// Names match host names through their aliases, whatever the host's case.
TEST_F(FilesTest, HostNamesAreFoundByTheirAliases) {
  dir_.Write("kestro.cfg", "lower\r\n");
  dir_.Write("Message.Txt", "mixed\r\n");
  dir_.Write("abcdefghij", "long\r\n");
  dir_.Write("binkley.logfile", "longer extension\r\n");
  // Directories on the way are found by alias as well, so "OUTBOUND\\NETMAIL" has to lead to this
  // mixed spelling.
  dir_.MakeDirectory("Outbound/Netmail");
  dir_.Write("Outbound/Netmail/1.msg", "nested\r\n");
  struct Case {
    std::string name;
    std::string firstLine;
  } cases[] = {
      {"KESTRO.CFG", "lower"},
      {"kestro.cfg", "lower"},
      {"message.txt", "mixed"},
      {"ABCDEFGHIJ", "long"},
      {"abcdefgh.ij", "long"},
      {"BINKLEY.LOG", "longer extension"},
      {"OUTBOUND\\NETMAIL\\1.MSG", "nested"},
      {dir_.path() + "/outbound/netmail/1.msg", "nested"},
  };
  for (const Case& c : cases) {
    int number = OpenAs(c.name, FileMode::ReadText);
    EXPECT_EQ(files_.ReadLine(number), c.firstLine) << c.name;
    files_.CloseFile(number);
  }
  // An existing file keeps its host name.
  files_.CloseFile(OpenAs("MESSAGE.TXT", FileMode::RawUpdate));
  EXPECT_FALSE(dir_.Exists("message.txt"));
}

TEST_F(FilesTest, AnAliasSharedByTwoHostNamesIsDecidedOnce) {
  // Capitals sort before small letters in byte order, so "Log.spm" is chosen over "log.spm". If
  // one host name is already spelled as the alias, as "LOG.SPM" is, it wins. The cases need a host
  // file system that keeps names apart by case.
  struct Case {
    const char* name;
    std::vector<std::string> hostNames;
    std::string typed;
    std::string chosen;
  } cases[] = {
      {"the name that is its alias wins", {"log.spm", "LOG.SPM", "Log.Spm"}, "log.spm", "LOG.SPM"},
      {"then the lowest in byte order", {"log.spm", "Log.spm"}, "LOG.SPM", "Log.spm"},
      {"a long name against its shape", {"abcdefghij", "abcdefgh.ij"}, "ABCDEFGHIJ", "abcdefgh.ij"},
  };
  for (const Case& c : cases) {
    TemporaryDirectory dir;
    // Each file holds its own host name, so the line read below tells which of them was opened.
    for (const std::string& hostName : c.hostNames) dir.Write(hostName, hostName);
    platform::PosixFileSystem fs(dir.path());
    FileTable files(fs);
    files.OpenFile(c.typed, FileMode::ReadText, 1);
    EXPECT_EQ(files.ReadLine(1), c.chosen) << c.name;
    files.CloseFile(1);
    // The lookup shows the alias once, leading to the same file.
    files.DeleteFiles(c.typed);
    // Exactly one file is gone although several share the alias, and the next check shows that it
    // is the one the open chose.
    EXPECT_EQ(dir.List().size(), c.hostNames.size() - 1) << c.name;
    EXPECT_FALSE(dir.Exists(c.chosen)) << c.name;
  }
}

// A working directory is taken as the host gives it: a name DOS cannot spell
// works, and a sibling sharing its alias is never taken for it.
TEST_F(FilesTest, TheWorkingDirectoryIsUsedExactly) {
  // "my+node" holds a character refused in DOS names, and "Node" has the same alias as the "NODE"
  // made below. Neither may be looked up by alias.
  const char* workingNames[] = {"my+node", "Node"};
  dir_.MakeDirectory("NODE");
  dir_.MakeDirectory("other");
  dir_.Write("other/x.txt", "beside\r\n");
  for (const char* workingName : workingNames) {
    dir_.MakeDirectory(workingName);
    dir_.Write(std::string(workingName) + "/log.spm", std::string(workingName) + "\r\n");
    platform::PosixFileSystem fs(dir_ / workingName);
    FileTable files(fs);
    files.OpenFile("LOG.SPM", FileMode::ReadText, 1);
    EXPECT_EQ(files.ReadLine(1), workingName);
    files.OpenFile("NEW.TXT", FileMode::RawUpdate, 2);
    // From the working directory upwards the usual rules apply again: the parent is entered and
    // "OTHER" is found there by its alias.
    files.OpenFile("..\\OTHER\\X.TXT", FileMode::ReadText, 3);
    EXPECT_EQ(files.ReadLine(3), "beside") << workingName;
    files.CloseAllFiles();
    EXPECT_TRUE(dir_.Exists(std::string(workingName) + "/new.txt")) << workingName;
  }
  // Still empty, so NEW.TXT, opened while "Node" was the working directory, did not end up in its
  // sibling.
  EXPECT_EQ(dir_.List("NODE"), std::vector<std::string>{});
}

TEST_F(FilesTest, DeleteFilesRemovesEveryOrdinaryMatch) {
  // The first two are deleted. ".hidden.tmp" and "d+e.tmp" end in the right extension but have no
  // DOS name, so the pattern cannot reach them.
  for (const char* name : {"a.tmp", "B.TMP", "c.txt", ".hidden.tmp", "d+e.tmp"}) {
    dir_.Write(name, name);
  }
  // A directory whose name fits the pattern must be passed over, not removed and not reported as a
  // failure.
  dir_.MakeDirectory("f.tmp");
  files_.DeleteFiles("*.TMP");
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{".hidden.tmp", "c.txt", "d+e.tmp", "f.tmp"}));
  files_.DeleteFiles("c.TXT");
  EXPECT_FALSE(dir_.Exists("c.txt"));
}

TEST_F(FilesTest, DeleteFilesFailures) {
  dir_.Write("a.log", "");
  dir_.Write("b.log", "");
  dir_.Write("c.log", "");
  dir_.MakeReadOnly("c.log");
  dir_.MakeDirectory("folder.log");
  EXPECT_EQ(FailureMessageOf([&] { files_.DeleteFiles("*.MSG"); }), msg::FileNotFound);
  // A directory does not count as a match, so the delete reports that nothing was found. A missing
  // directory below gives the same message, where OpenFile would say path not found.
  EXPECT_EQ(FailureMessageOf([&] { files_.DeleteFiles("FOLDER.LOG"); }), msg::FileNotFound);
  EXPECT_EQ(FailureMessageOf([&] { files_.DeleteFiles("NODIR\\*.*"); }), msg::FileNotFound);
  EXPECT_EQ(FailureMessageOf([&] { files_.DeleteFiles("A+.LOG"); }), msg::BadFileName);
  // A file open in the table may not be deleted, even if it is open for reading only.
  int number = OpenAs("B.LOG", FileMode::ReadText);
  // Matches go in alias order: A.LOG is gone before B.LOG stops the run.
  EXPECT_EQ(FailureMessageOf([&] { files_.DeleteFiles("*.LOG"); }), msg::FileAlreadyOpen);
  EXPECT_FALSE(dir_.Exists("a.log"));
  files_.CloseFile(number);
  // With B.LOG closed, this run deletes it and then stops at the read-only C.LOG. Deletes made
  // before a stop are not taken back.
  EXPECT_EQ(FailureMessageOf([&] { files_.DeleteFiles("*.LOG"); }), msg::PathFileAccessError);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"c.log", "folder.log"}));
}

TEST_F(FilesTest, CreateWholeFileNeverReplaces) {
  EXPECT_TRUE(files_.CreateWholeFile("12.MSG", "stored message"));
  EXPECT_EQ(dir_.Read("12.msg"), "stored message");
  // A name already taken is an ordinary answer, false, and not a failure, so a caller can go on
  // and try another number.
  EXPECT_FALSE(files_.CreateWholeFile("12.msg", "another"));
  EXPECT_EQ(dir_.Read("12.msg"), "stored message");
  dir_.Write("13.MSG", "theirs");
  // The host's "13.MSG" is in capitals while a new file would be "13.msg". The alias has to be
  // checked, as the host alone could hold both.
  EXPECT_FALSE(files_.CreateWholeFile("13.MSG", "ours"));
  EXPECT_TRUE(files_.CreateWholeFile("EMPTY.MSG", ""));
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"12.msg", "13.MSG", "empty.msg"}));
  EXPECT_EQ(dir_.Read("13.MSG"), "theirs");
  // The directory is not created, and unlike a taken name its absence is a failure.
  EXPECT_EQ(FailureMessageOf([&] { files_.CreateWholeFile("NODIR\\1.MSG", "x"); }),
            msg::PathNotFound);
}

// A failure names the file it concerned as the caller named it, and for a
// line that could not be read its number: the explanation of a stopped run
// says "KESTRO.CFG: 8 lines, 9 are needed" from these.
TEST_F(FilesTest, FailuresNameTheirFileAndLine) {
  dir_.Write("kestro.cfg", "one\r\ntwo\r\n");
  // 40,000 bytes exceed the longest line of 32,766, so the very first ReadLine of this file fails
  // with line number 1.
  dir_.Write("long.log", std::string(40000, 'x') + "\r\n");
  int config = OpenAs("KESTRO.CFG", FileMode::ReadText);
  files_.ReadLine(config);
  files_.ReadLine(config);
  int log = OpenAs("long.log", FileMode::ReadText);
  struct Case {
    const char* what;
    std::function<void()> step;
    std::string_view message;
    std::string file;
    int64_t line;
  } cases[] = {
      {"a line past the end", [&] { files_.ReadLine(config); }, msg::InputPastEndOfFile, "KESTRO.CFG", 3},
      {"a line too long", [&] { files_.ReadLine(log); }, msg::OutOfStringSpace, "long.log", 1},
      {"a missing file", [&] { OpenAs("MESSAGE.TXT", FileMode::ReadText); }, msg::FileNotFound, "MESSAGE.TXT", 0},
      {"a name refused", [&] { OpenAs("A+B.LOG", FileMode::ReadText); }, msg::BadFileName, "A+B.LOG", 0},
      {"an empty name", [&] { OpenAs("", FileMode::ReadText); }, msg::BadFileNameOrNumber, "", 0},
      {"a delete that finds nothing", [&] { files_.DeleteFiles("KESTRO.LOG"); }, msg::FileNotFound, "KESTRO.LOG", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Failure> failure = testing::FailureOf(c.step);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, c.message);
    // The spelling is kept as typed, in capitals or small letters, and not replaced by the alias
    // or the host name.
    EXPECT_EQ(failure->file, c.file);
    EXPECT_EQ(failure->line, c.line);
  }
}

TEST_F(FilesTest, LinesReadCountsTheLinesPassedOverToo) {
  std::string log;
  for (int i = 0; i < 100; ++i) log += "plain line\r\n";
  log += "SysOp: someone\r\n";
  dir_.Write("mailer.log", log);
  int number = OpenAs("MAILER.LOG", FileMode::ReadText);
  EXPECT_EQ(files_.LinesRead(number), 0);
  files_.AtEndOfFile(number);  // fills the buffer
  // Stops before the line that holds the mark, so that ReadLine can return it. The 100 lines
  // passed and this one make the 101 expected below.
  size_t passed = files_.PassPlainLines(number, LineMarks{"SysOp:"});
  EXPECT_EQ(passed, 100u);
  EXPECT_EQ(files_.ReadLine(number), "SysOp: someone");
  EXPECT_EQ(files_.LinesRead(number), 101);
  int appended = OpenAs("NEW.LOG", FileMode::AppendText);
  EXPECT_EQ(files_.LinesRead(appended), 0);
}

// What a run killed while it wrote a stored message left is removed by the
// next run; never a file of a run still going (this process's, or one of a
// process that exists), nor one that only looks alike. A directory that
// cannot be used is no failure here.
TEST_F(FilesTest, RemoveAbandonedTemporaryFilesTakesOnlyThoseOfEndedRuns) {
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  // _exit ends the child at once, without the exit handlers and buffered output it shares with the
  // test program.
  if (ended == 0) _exit(0);
  // An ended child keeps its process number until it is waited for, and so would still seem to
  // exist. After this the number is free.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended), ours = std::to_string(getpid());
  const std::vector<std::string> removed = {".kestro-" + gone + "-0", ".kestro-" + gone + "-17"};
  // The names that must stay include one without a second number, one with letters in its place,
  // one without a process number and one whose process number does not fit 64 bits.
  const std::vector<std::string> kept = {
      ".kestro-" + ours + "-0",  // this run's
      ".kestro-1-0",             // process 1 exists
      ".kestro-" + gone,         // not a name the file layer gives
      ".kestro-" + gone + "-x",
      ".kestro--0",
      ".kestro-99999999999999999999-0",
      "1.msg",
  };
  for (const std::string& name : removed) dir_.Write("NETMAIL/" + name, "half an answer");
  for (const std::string& name : kept) dir_.Write("NETMAIL/" + name, "");
  files_.RemoveAbandonedTemporaryFiles("NETMAIL");
  std::vector<std::string> left = kept;
  // The listing is compared as sorted names, and `kept` is ordered by reason instead.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(dir_.List("NETMAIL"), left);
  for (const char* directory : {"MISSING", "D:\\NETMAIL", "BAD|NAME", "1.MSG"}) {
    EXPECT_EQ(FailureMessageOf([&] { files_.RemoveAbandonedTemporaryFiles(directory); }), "") << directory;
  }
}

// Host failures reach the caller as the DOS messages they stand for.
class FaultsTest : public FilesTest {
 protected:
  // Wraps the fs_ of the base class, which is built first. files_ still uses the real file system,
  // while faultyFiles_ meets the failures set here.
  FaultyFileSystem faulty_{fs_};
  FileTable faultyFiles_{faulty_};
};

TEST_F(FaultsTest, HostFailuresStopWithTheirDosMessage) {
  dir_.Write("text.txt", "line\r\n");
  dir_.Write("old.log", "");
  using Call = FaultyFileSystem::Call;
  // The same host error can mean different things by call: EACCES is an access error when
  // deleting, but file not found when looking up. ENOSPC and EDQUOT both become disk full, and an
  // error without a message of its own, here EXDEV, becomes a device I/O error. AppendText reads
  // the end of the file for its marker, so a read error already stops its open.
  struct Case {
    const char* name;
    Call call;
    int error;
    void (*step)(FileTable&);
    std::string_view message;
  } cases[] = {
      {"no free handle", Call::Open, EMFILE,
       [](FileTable& f) { f.OpenFile("TEXT.TXT", FileMode::ReadText, 1); }, msg::TooManyFiles},
      {"write-protected medium", Call::Open, EROFS,
       [](FileTable& f) { f.OpenFile("TEXT.TXT", FileMode::AppendText, 1); }, msg::PermissionDenied},
      {"drive not ready", Call::Resolve, ENOMEDIUM,
       [](FileTable& f) { f.OpenFile("TEXT.TXT", FileMode::ReadText, 1); }, msg::DiskNotReady},
      {"no room for a new file", Call::Create, ENOSPC,
       [](FileTable& f) { f.OpenFile("NEW.TXT", FileMode::RawUpdate, 1); }, msg::DiskFull},
      {"read error", Call::ReadAt, EIO,
       [](FileTable& f) {
         f.OpenFile("TEXT.TXT", FileMode::ReadText, 1);
         f.ReadLine(1);
       },
       msg::DeviceIOError},
      {"unknown error", Call::ReadAt, EXDEV,
       [](FileTable& f) { f.OpenFile("TEXT.TXT", FileMode::AppendText, 1); }, msg::DeviceIOError},
      {"disk full", Call::WriteAt, ENOSPC,
       [](FileTable& f) {
         f.OpenFile("TEXT.TXT", FileMode::RawUpdate, 1);
         f.WriteBytes(1, "x");
       },
       msg::DiskFull},
      {"quota", Call::WriteAt, EDQUOT,
       [](FileTable& f) {
         f.OpenFile("TEXT.TXT", FileMode::RawUpdate, 1);
         f.WriteBytes(1, "x");
       },
       msg::DiskFull},
      {"delete refused", Call::Delete, EACCES,
       [](FileTable& f) { f.DeleteFiles("OLD.LOG"); }, msg::PathFileAccessError},
      {"device failure while looking up", Call::FindFiles, EIO,
       [](FileTable& f) { f.DeleteFiles("*.LOG"); }, msg::DeviceIOError},
      {"lookup refused", Call::FindFiles, EACCES,
       [](FileTable& f) { f.DeleteFiles("*.LOG"); }, msg::FileNotFound},
  };
  for (const Case& c : cases) {
    faulty_.FailCall(c.call, c.error);
    EXPECT_EQ(FailureMessageOf([&] { c.step(faultyFiles_); }), c.message) << c.name;
    // The failure must be lifted before the next case, which would otherwise meet the fault of
    // this one too.
    faulty_.HealCall(c.call);
    faultyFiles_.CloseAllFiles();
  }
  // The writes of "x" failed, so the content has to be what it was before the first case.
  EXPECT_EQ(dir_.Read("text.txt"), "line\r\n");
}

// A stop keeps every byte already written.
TEST_F(FaultsTest, AWriteThatRunsOutOfRoomKeepsWhatItWrote) {
  // By the outcome below, the first write goes through and the second stores 3 of its 6 bytes,
  // "sec", before the disk is full.
  faulty_.FailCall(FaultyFileSystem::Call::WriteAt, ENOSPC, 1, 3);
  faultyFiles_.OpenFile("RAW.DAT", FileMode::RawUpdate, 1);
  faultyFiles_.WriteBytes(1, "first ");
  EXPECT_EQ(FailureMessageOf([&] { faultyFiles_.WriteBytes(1, "second"); }), msg::DiskFull);
  EXPECT_EQ(dir_.Read("raw.dat"), "first sec");
}

// A stored message appears whole or not at all, and no temporary is left.
TEST_F(FaultsTest, CreateWholeFileLeavesNothingBehindAFailure) {
  using Call = FaultyFileSystem::Call;
  // The cases follow the way a message is stored: a hidden temporary is created, written, synced
  // and then linked to its final name. A failure at any of these must clean up what the earlier
  // steps made.
  struct Case {
    const char* name;
    Call call;
    int error;
    std::string_view message;
  } cases[] = {
      {"disk full part way", Call::WriteAt, ENOSPC, msg::DiskFull},
      {"sync failed", Call::Sync, EIO, msg::DeviceIOError},
      {"no links on this host", Call::Link, EPERM, msg::PathFileAccessError},
      {"no room for the temporary", Call::CreateHidden, ENOSPC, msg::DiskFull},
  };
  for (const Case& c : cases) {
    // The limit of 10 lies well under the 100 bytes of the message, so the write case fails with
    // the temporary partly filled.
    faulty_.FailCall(c.call, c.error, 0, 10);
    EXPECT_EQ(FailureMessageOf([&] {
                faultyFiles_.CreateWholeFile("5.MSG", std::string(100, 'm'));
              }),
              c.message)
        << c.name;
    faulty_.HealCall(c.call);
    // List also shows names that begin with a dot, so a temporary left behind would appear here
    // just as an unfinished 5.msg would.
    EXPECT_EQ(dir_.List(), std::vector<std::string>{}) << c.name;
  }
}

}  // namespace
}  // namespace kestro
