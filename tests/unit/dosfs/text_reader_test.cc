// SPDX-License-Identifier: GPL-2.0-or-later
// PassPlainLines takes lines in bulk that ReadLine would have handed out one
// by one; every line it passes must be one that ReadLine gives as it stands
// and that holds no mark (the noted mark aside, whose last line it hands
// back), and the file must be left where ReadLine would have left it. Each
// case runs on both scanning paths, AVX2 where the processor has it and the
// portable one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "helpers/temporary_directory.h"
#include "dosfs/file_table.h"
#include "platform/posix_file_system.h"
#include "runtime/text.h"

namespace kestro {
namespace {

using testing::TemporaryDirectory;

constexpr std::string_view SysopMark = "SysOp:";
constexpr std::string_view RequestMark = "IMFILREQ";

class PlainLinesTest : public ::testing::TestWithParam<byte_scan::Path> {
 protected:
  void SetUp() override {
    if (!byte_scan::PathAvailable(GetParam())) GTEST_SKIP() << "this processor has no AVX2";
  }

  // Opens the bytes as a file and has it read into the buffer, as the scan
  // does by asking whether the log is at its end.
  int Open(const std::string& bytes) {
    files_.CloseAllFiles();
    dir_.Write("mailer.log", bytes);
    int number = files_.FreeFileNumber();
    files_.OpenFile("MAILER.LOG", FileMode::ReadText, number);
    files_.AtEndOfFile(number);
    return number;
  }

  TemporaryDirectory dir_;
  platform::PosixFileSystem fs_{dir_.path()};
  FileTable files_{fs_};
};

struct Read {
  std::vector<std::string> lines;
  std::vector<int32_t> positions;  // after each line
};

Read ReadOneByOne(FileTable& files, int number) {
  Read read;
  while (!files.AtEndOfFile(number)) {
    read.lines.push_back(files.ReadLine(number));
    read.positions.push_back(files.CurrentPosition(number));
  }
  return read;
}

// What ReadLine gives of a plain line is the line as it stands: no NUL, LF,
// CR or end-of-text marker in it (other control bytes, a tab say, can be).
// With the "SysOp:" mark noted it may hold that one.
bool IsPlain(const std::string& line, bool sysopNoted) {
  for (unsigned char byte : line) {
    if (byte == 0 || byte == '\n' || byte == '\r' || byte == EndOfTextMarker) return false;
  }
  return (sysopNoted || FindText(line, SysopMark) == 0) && FindText(line, RequestMark) == 0;
}

// The two ways the marks are given: both ending a bulk pass, as dispatch
// once gave them, or the request ending it and "SysOp:" noted, as the scan
// gives them.
enum class Noting { BothStop, SysopNoted };

// Reads the file as the scan does, in bulk where it can, and checks it
// against the lines one by one: also that the noted line handed back is
// the last passed line holding the noted mark. Returns how many lines went
// in bulk.
size_t CheckAgainstOneByOne(FileTable& files, int number, const Read& expected, const std::string& name,
                            byte_scan::Path path, Noting noting = Noting::BothStop) {
  bool sysopNoted = noting == Noting::SysopNoted;
  LineMarks marks = sysopNoted ? LineMarks({RequestMark}, SysopMark, path) : LineMarks({SysopMark, RequestMark}, {}, path);
  size_t next = 0;
  size_t passedInBulk = 0;
  Text noted = "before";
  while (!files.AtEndOfFile(number)) {
    size_t passed = files.PassPlainLines(number, marks, sysopNoted ? &noted : nullptr);
    Text lastNoted = noted;
    for (size_t i = 0; i < passed; ++i, ++next) {
      if (next >= expected.lines.size()) {
        ADD_FAILURE() << name << ": passed more lines than the file has";
        return passedInBulk;
      }
      EXPECT_TRUE(IsPlain(expected.lines[next], sysopNoted))
          << name << ": passed line " << next << ": " << expected.lines[next].substr(0, 100);
      if (FindText(expected.lines[next], SysopMark) > 0) lastNoted = expected.lines[next];
    }
    EXPECT_EQ(noted, lastNoted) << name << ": the noted line after line " << next;
    noted = "before";
    passedInBulk += passed;
    if (passed > 0) {
      EXPECT_EQ(files.CurrentPosition(number), expected.positions[next - 1])
          << name << ": after line " << next - 1;
    }
    if (files.AtEndOfFile(number)) break;
    if (next >= expected.lines.size()) {
      ADD_FAILURE() << name << ": a line left where none should be";
      return passedInBulk;
    }
    EXPECT_EQ(files.ReadLine(number), expected.lines[next]) << name << ": line " << next;
    EXPECT_EQ(files.CurrentPosition(number), expected.positions[next]) << name;
    ++next;
  }
  EXPECT_EQ(next, expected.lines.size()) << name;
  return passedInBulk;
}

// A log of random lines: mostly plain ones, now and then a mark, something
// like a mark, or a byte that line reading treats apart.
std::string RandomLog(std::mt19937& random, size_t bytes) {
  const std::string printable =
      "  abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 :,./|-()\x81\x94\xff";
  auto text = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += printable[random() % printable.size()];
    return s;
  };
  const std::string specials[] = {
      std::string(SysopMark), std::string(RequestMark), "SysOp", "IMFILRE", "Sys Op:", "S:",
      "\t", std::string(1, '\0'), "\n", "\n\r", "\r", "\r\r\n", "\x1b[2J",
      // Marks that line reading makes whole by dropping the NUL in them.
      std::string("Sys\0Op:", 7), std::string("IMFIL\0REQ", 9),
  };
  std::string log;
  while (log.size() < bytes) {
    std::string line = text(random() % 90);
    if (random() % 8 == 0) {
      line.insert(random() % (line.size() + 1), specials[random() % std::size(specials)]);
    }
    if (random() % 500 == 0) line += text(4000 + random() % 20000);
    log += line + "\r\n";
  }
  return log;
}

TEST_P(PlainLinesTest, BulkReadingAgreesWithReadingLineByLine) {
  std::mt19937 random(17);
  size_t markedLines = 0;
  for (int round = 0; round < 12; ++round) {
    std::string log = RandomLog(random, 20'000 + random() % (3 * ReadBufferSize));
    if (round % 4 == 3) log += std::string(1, static_cast<char>(EndOfTextMarker)) + "after\r\n";
    if (round % 4 == 2) log.resize(log.size() - 2);  // no line end after the last line
    Read expected = ReadOneByOne(files_, Open(log));
    for (Noting noting : {Noting::BothStop, Noting::SysopNoted}) {
      std::string name = "round " + std::to_string(round) + (noting == Noting::SysopNoted ? ", SysOp: noted" : "");
      size_t bulk = CheckAgainstOneByOne(files_, Open(log), expected, name, GetParam(), noting);
      EXPECT_GT(bulk, expected.lines.size() / 2) << name << ": most lines go in bulk";
    }
    for (const std::string& line : expected.lines) markedLines += !IsPlain(line, false);
  }
  EXPECT_GT(markedLines, 500u) << "the logs hold lines that must not be passed";
}

// A line too long to be read is never passed, wherever it stands among
// lines of a common length; one just short enough is read as usual.
TEST_P(PlainLinesTest, LinesTooLongToReadAreLeftToReadLine) {
  std::string shortLines;
  for (int i = 0; i < 100; ++i) shortLines += "a plain line\r\n";
  for (size_t length : {size_t{MaxLineLength} - 20000, size_t{MaxLineLength}, size_t{MaxLineLength} + 1,
                        size_t{MaxLineLength} + 5000}) {
    for (size_t before : {size_t{0}, size_t{13}, size_t{16384 - 7}}) {
      std::string name = "a line of " + std::to_string(length) + " bytes after " + std::to_string(before);
      std::string log = std::string(before, 'b') + "\r\n" + shortLines + std::string(length, 'x') + "\r\n" + shortLines;
      if (length <= static_cast<size_t>(MaxLineLength)) {
        Read expected = ReadOneByOne(files_, Open(log));
        CheckAgainstOneByOne(files_, Open(log), expected, name, GetParam(), Noting::SysopNoted);
        continue;
      }
      int number = Open(log);
      LineMarks marks({RequestMark}, SysopMark, GetParam());
      size_t passed = 0;
      for (size_t got; (got = files_.PassPlainLines(number, marks)) > 0;) passed += got;
      EXPECT_EQ(passed, 101u) << name;
      Text line;
      EXPECT_FALSE(files_.TryReadLine(number, line)) << name << ": the next line is the long one";
    }
  }
}

// Lines and marks placed against the end of the first read window.
TEST_P(PlainLinesTest, WindowEndCutsNoLineOrMarkShort) {
  struct Case {
    const char* name;
    std::string tail;  // what stands from the window's last bytes on
    size_t before;     // how many of its bytes lie in the first window
  } cases[] = {
      {"mark across the window end", "xx SysOp: Name\r\nplain\r\n", 6},
      {"mark right at the end", "SysOp:\r\nplain\r\n", 6},
      {"CR last in the window", "line\r\nnext\r\n", 5},
      {"LF first in the next window", "line\r\nnext\r\n", 6},
      {"request mark split", "IMFILREQ 1.REQ\r\nplain\r\n", 3},
      {"NUL last in the window", std::string("line\0\r\nnext\r\n", 12), 5},
  };
  const std::string plainLine(98, 'p');
  for (const Case& c : cases) {
    std::string log;
    while (log.size() + plainLine.size() + 2 <= ReadBufferSize - c.before) log += plainLine + "\r\n";
    log += std::string(ReadBufferSize - c.before - log.size(), 'q') + c.tail;
    for (int i = 0; i < 50; ++i) log += plainLine + "\r\n";
    Read expected = ReadOneByOne(files_, Open(log));
    CheckAgainstOneByOne(files_, Open(log), expected, c.name, GetParam());
    CheckAgainstOneByOne(files_, Open(log), expected, c.name, GetParam(), Noting::SysopNoted);
  }
}

TEST_P(PlainLinesTest, MarksThatCannotBeLookedForInBulkPassNothing) {
  std::string log;
  for (int i = 0; i < 100; ++i) log += "a plain line\r\n";
  struct Case {
    const char* name;
    LineMarks marks;
  } const cases[] = {
      {"empty mark", LineMarks{""}},
      {"control byte", LineMarks{"a\tb"}},
      {"longer than a block", LineMarks{"seventeen bytes!!"}},
      {"too many marks", LineMarks{"a", "b", "c", "d", "e"}},
      {"noted mark with a control byte", LineMarks({"a"}, "b\tc")},
  };
  for (const Case& c : cases) {
    int number = Open(log);
    EXPECT_EQ(files_.PassPlainLines(number, c.marks), 0u) << c.name;
    EXPECT_EQ(files_.CurrentPosition(number), 1) << c.name;
  }
  LineMarks fine({"0123456789abcdef", "x", "y", "z"}, "", GetParam());
  EXPECT_GT(files_.PassPlainLines(Open(log), fine), 0u) << "16 bytes and four marks serve";
  LineMarks none({}, "", GetParam());
  EXPECT_EQ(files_.PassPlainLines(Open(log), none), 100u) << "no mark: every plain line";
}

TEST_P(PlainLinesTest, ReadsNothingFromTheFileItself) {
  dir_.Write("mailer.log", "one\r\ntwo\r\n");
  int number = files_.FreeFileNumber();
  files_.OpenFile("MAILER.LOG", FileMode::ReadText, number);
  LineMarks marks({SysopMark}, "", GetParam());
  EXPECT_EQ(files_.PassPlainLines(number, marks), 0u) << "nothing read yet";
  EXPECT_FALSE(files_.AtEndOfFile(number));
  EXPECT_EQ(files_.PassPlainLines(number, marks), 2u);
}

TEST_P(PlainLinesTest, StopsBeforeTheLineOfAMark) {
  int number = Open("one\r\ntwo\r\n  SysOp: Joe\r\nthree\r\n");
  LineMarks marks({SysopMark, RequestMark}, "", GetParam());
  EXPECT_EQ(files_.PassPlainLines(number, marks), 2u);
  EXPECT_EQ(files_.PassPlainLines(number, marks), 0u) << "the marked line is next";
  EXPECT_EQ(files_.ReadLine(number), "  SysOp: Joe");
  EXPECT_EQ(files_.PassPlainLines(number, marks), 1u);
  EXPECT_TRUE(files_.AtEndOfFile(number));
}

// Noted lines are passed; the last one before the line that ends the pass
// is handed back, also when that line holds the noted mark itself.
TEST_P(PlainLinesTest, HandsBackTheLastNotedLinePassed) {
  int number = Open(
      "SysOp: Ann\r\nx\r\n  SysOp: Bob \r\ny\r\nSysOp: Cy IMFILREQ\r\nSysOp: Di\r\nIMFILREQ\r\nz\r\n");
  LineMarks marks({RequestMark}, SysopMark, GetParam());
  Text noted;
  EXPECT_EQ(files_.PassPlainLines(number, marks, &noted), 4u);
  EXPECT_EQ(noted, "  SysOp: Bob ");
  EXPECT_EQ(files_.ReadLine(number), "SysOp: Cy IMFILREQ");
  EXPECT_EQ(files_.PassPlainLines(number, marks, &noted), 1u);
  EXPECT_EQ(noted, "SysOp: Di");
  EXPECT_EQ(files_.ReadLine(number), "IMFILREQ");
  noted = "kept";
  EXPECT_EQ(files_.PassPlainLines(number, marks, &noted), 1u);
  EXPECT_EQ(noted, "kept") << "no noted line passed";

  number = Open("x\r\nSysOp: Ann\r\ny\r\n");
  EXPECT_EQ(files_.PassPlainLines(number, marks), 1u) << "with nowhere to hand it back, a noted line stops";
}

// Where the pass stopped at its one mark, the scan takes the line as
// holding it there (and nowhere before): only when nothing before it in the
// line is read apart, and only until the line is read.
TEST_P(PlainLinesTest, TellsWhereTheLineItStoppedAtHoldsTheMark) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    std::string bytes;
    size_t column;
  } cases[] = {
      {"after passed lines", "one\r\ntwo\r\n  x IMFILREQ y\r\nz\r\n", 5},
      {"first in the next line", "IMFILREQ\r\nz\r\n", 1},
      {"twice in the line", "a IMFILREQ IMFILREQ\r\n", 3},
      {"a NUL before it", "one\r\na\0 IMFILREQ\r\n"s, 0},
      {"a tab before it, a byte of the line", "one\r\na\t IMFILREQ\r\n", 4},
      {"made whole by a dropped NUL", "one\r\nIMFIL\0REQ\r\n"s, 0},
      {"no mark", "one\r\ntwo\r\n", 0},
  };
  LineMarks marks({RequestMark}, SysopMark, GetParam());
  for (const Case& c : cases) {
    int number = Open(c.bytes);
    Text noted;
    files_.PassPlainLines(number, marks, &noted);
    EXPECT_EQ(files_.StopMarkColumn(number), c.column) << c.what;
    if (files_.AtEndOfFile(number)) continue;
    Text line = files_.ReadLine(number);
    if (c.column > 0) {
      EXPECT_EQ(FindText(line, RequestMark), static_cast<int16_t>(c.column)) << c.what;
    }
    EXPECT_EQ(files_.StopMarkColumn(number), 0u) << c.what << ": after the line was read";
  }
  LineMarks two({SysopMark, RequestMark}, {}, GetParam());
  int number = Open("one\r\nIMFILREQ\r\n");
  files_.PassPlainLines(number, two);
  EXPECT_EQ(files_.StopMarkColumn(number), 0u) << "two marks: which one is not told";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, PlainLinesTest,
                         ::testing::Values(byte_scan::Path::Portable, byte_scan::Path::Avx2),
                         [](const ::testing::TestParamInfo<byte_scan::Path>& param) {
                           return param.param == byte_scan::Path::Avx2 ? "Avx2" : "Portable";
                         });

}  // namespace
}  // namespace kestro
