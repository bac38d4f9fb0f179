// SPDX-License-Identifier: GPL-2.0-or-later
// Dispatch over the built program: which systems are answered, what the
// history holds afterwards, and the stored messages written.
#include <gtest/gtest.h>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

// Reads a 16-bit little-endian number at `offset`, low byte first, as a signed value: bytes 01 01
// give 257, bytes FF FF give -1. The casts to unsigned char matter where plain char is signed: the
// low byte of 250 is FA, which would otherwise widen to -6 and overwrite the high byte in the OR.
// Both bytes must lie within `bytes`.
int Word(const std::string& bytes, size_t offset) {
  return static_cast<int16_t>(static_cast<unsigned char>(bytes[offset]) |
                              (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

// Cuts a fixed-width field at its first NUL, so padding behind the text is not compared. A field
// without a NUL comes back at full width, since find then gives npos. An `offset` beyond the end
// of `bytes` makes substr throw.
std::string Field(const std::string& bytes, size_t offset, size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

class DispatchTest : public NodeTest {
 protected:
  // A test that needs other settings calls Configure again before its run.
  void SetUp() override {
    Configure();
    AnswerText({"Thank you for calling.", "Regards"});
  }
  std::string History() const { return node.Read("log.spm"); }
  // The start line holds the date and time of the run, so only the rest can be compared exactly.
  // The history must already hold that line with its CR LF.
  std::string HistoryEntries() const {  // without the start line
    std::string history = History();
    return history.substr(history.find("\r\n") + 2);
  }
  std::vector<std::string> Messages() const { return node.List("NETMAIL"); }
};

TEST_F(DispatchTest, AnswersEachNewSystemWithAStoredMessage) {
  NodeSettings settings;
  settings.ownNetMatch = "3:640/";
  Configure(settings);
  Logs({{"MAILER.LOG", Join({Session("First Sysop", "2:250/101"), Session("Second Sysop", "1:105/42")})}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary) << run.output;
  // The same systems are listed with names as logged in kestro.log and kestro.msg, but in capitals
  // in the history.
  const Lines entries = {"2:250/101  |First Sysop   |", "1:105/42  |Second Sysop   |"};
  EXPECT_EQ(node.Read("kestro.log"), CrLf(entries));
  EXPECT_TRUE(MatchesWithClock(
      CrLf(Join({{"Today, {DATE}, KESTRO sent FILES.ZIP to the following systems.", ""}, entries})),
      node.Read("kestro.msg")));
  EXPECT_TRUE(MatchesWithClock(CrLf({"Log file Started {DATE}, at {TIME}", "2:250/101  |FIRST SYSOP   |",
                                     "1:105/42  |SECOND SYSOP   |"}),
                               History()));
  ASSERT_EQ(Messages(), (Lines{"1.msg", "2.msg"}));
  EXPECT_NE(run.output.find("Writting Auto Message to: 2:250/101\r\nWritting Auto Message to: 1:105/42\r\n"),
            std::string::npos);

  // Offsets follow the stored message layout: sender at 0, addressee at 36, subject at 72, number
  // words from 166 on, and the text after a header of 190 bytes.
  std::string first = node.Read("NETMAIL/1.msg");
  EXPECT_EQ(Field(first, 0, 36), "Node 2:250/101 File Desk");
  EXPECT_EQ(Field(first, 36, 36), "FIRST SYSOP");
  EXPECT_EQ(Field(first, 72, 72), "FILES.ZIP");
  // This caller has the same address as the sender, so destination and origin agree here; the test
  // of a point uses two different addresses.
  EXPECT_EQ(Word(first, 166), 101);  // destNode
  EXPECT_EQ(Word(first, 168), 101);  // origNode
  EXPECT_EQ(Word(first, 172), 250);  // origNet
  EXPECT_EQ(Word(first, 174), 250);  // destNet
  EXPECT_EQ(Word(first, 186), 257);  // Private + Local
  EXPECT_EQ(first.substr(190), "\x01INTL 2:250/101 2:250/101\r\x01" "FLAGS DIR\r"
                               "Thank you for calling.\r\nRegards\r\n");
}


// Bytes of a From address come from a remote system: in the transcript of
// a redirected run (piped through tee, shown later with cat) its control
// bytes are written visibly, in caret notation, never raw; code page letters
// stay as they are. Answered and skipped lines alike.
TEST_F(DispatchTest, ControlBytesOfAnAddressReachTheTranscriptInCaretNotation) {
  Logs({{"MAILER.LOG", Session("Remote Sysop", HostileAddress)}});
  // The order of the rows matters: the first run answers the address and records it, so the second
  // run over the same log skips it.
  for (const char* shown : {"Writting Auto Message to: ", "Skipping dupe send to: "}) {
    SCOPED_TRACE(shown);
    RunResult run = RunBuiltKestro(node);
    ASSERT_EQ(run.status, ExitOrdinary) << run.output;
    // Caret notation flips bit 64 of the code: 27 becomes ^[, 7 becomes ^G and 127 becomes ^?.
    // Byte 9A is above that range and stays raw.
    EXPECT_NE(run.output.find(std::string(shown) + "1:1/1^[]0;OWNED^G^H^?\x9a\r\n"), std::string::npos)
        << ::testing::PrintToString(run.output);
    std::string lines = run.output;
    // Proper line ends are taken out first, so that a CR or LF left on its own counts as a raw
    // control byte below.
    for (size_t end; (end = lines.find("\r\n")) != std::string::npos;) lines.erase(end, 2);
    // As unsigned char, 9A is 154; as a signed char it would be negative and fail the test for
    // bytes below 32.
    for (unsigned char byte : lines) EXPECT_FALSE(byte < 32 || byte == 127) << "raw byte " << int(byte);
  }
}
TEST_F(DispatchTest, SecondRunSkipsSystemsAlreadyAnswered) {
  Logs({{"MAILER.LOG", Join({Session("First Sysop", "2:251/101"), Session("Second Sysop", "1:105/42")})}});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  RunResult second = RunBuiltKestro(node);
  ASSERT_EQ(second.status, ExitOrdinary);
  EXPECT_EQ(Messages(), (Lines{"1.msg", "2.msg"}));
  EXPECT_NE(second.output.find(Completed() + "Skipping dupe send to: 2:251/101\r\n"
                               "Skipping dupe send to: 1:105/42\r\n"),
            std::string::npos);
  // Skipped systems are entered again, so two runs over two systems leave four entries, while the
  // start line is written only once.
  EXPECT_EQ(HistoryEntries(), CrLf({"2:251/101  |FIRST SYSOP   |", "1:105/42  |SECOND SYSOP   |",
                                    "2:251/101  |FIRST SYSOP   |", "1:105/42  |SECOND SYSOP   |"}));
}

// A repeat means the same address and the same name regardless of case: the second session is
// skipped, the third has a new name and is answered.
TEST_F(DispatchTest, RepeatWithinOneRunIsAnsweredOnceAndChangedNameAgain) {
  Logs({{"MAILER.LOG", Join({Session("First Sysop", "1:1/1"), Session("first sysop", "1:1/1"),
                             Session("New Sysop", "1:1/1")})}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  EXPECT_EQ(Messages(), (Lines{"1.msg", "2.msg"}));
  EXPECT_NE(run.output.find("Writting Auto Message to: 1:1/1\r\nSkipping dupe send to: 1:1/1\r\n"
                            "Writting Auto Message to: 1:1/1\r\n"),
            std::string::npos);
}

TEST_F(DispatchTest, PointIsAnsweredAtItsOwnAddress) {
  Logs({{"MAILER.LOG", Session("Point Sysop", "1:234/567.8")}});
  RunResult run = RunBuiltKestro(node);
  ASSERT_EQ(run.status, ExitOrdinary);
  std::string message = node.Read("NETMAIL/1.msg");
  // The header word and the INTL line carry only 1:234/567; the point number 8 travels in the TOPT
  // line.
  EXPECT_EQ(Word(message, 166), 567);
  EXPECT_EQ(message.substr(190), std::string("\x01INTL 1:234/567 2:250/101\r\x01" "FLAGS DIR\r\x01TOPT 8\r") +
                                         "Thank you for calling.\r\nRegards\r\n");
  EXPECT_NE(run.output.find("Writting Auto Message to: 1:234/567.8\r\n"), std::string::npos);
}

TEST_F(DispatchTest, MissingAnswerTextLeavesTheSystemToBeAnsweredByTheNextRun) {
  Logs({{"MAILER.LOG", Session("First Sysop", "1:1/1")}});
  node.Remove("MESSAGE.TXT");
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  // The pattern must match the whole output, so the failure line has to be the last thing written.
  EXPECT_THAT(run.output, ::testing::MatchesRegex(".*" + FailureLine("File not found")));
  // Neither a history entry nor a message may remain, or the next run would take the system for
  // answered.
  EXPECT_EQ(HistoryEntries(), "");
  EXPECT_TRUE(Messages().empty());

  AnswerText({"Back again."});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_EQ(Messages(), (Lines{"1.msg"}));
  EXPECT_EQ(HistoryEntries(), CrLf({"1:1/1  |FIRST SYSOP   |"}));
}

TEST_F(DispatchTest, EmptyAnswerTextEndsTheMessageWithTheFlagsLine) {
  node.Write("MESSAGE.TXT", "");
  NodeSettings settings;
  settings.sendDirect = "no";
  Configure(settings);
  Logs({{"MAILER.LOG", Session("First Sysop", "1:1/1")}});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  std::string message = node.Read("NETMAIL/1.msg");
  // Without direct sending, the FLAGS line keeps two blanks in place of DIR. Comparing to the end
  // of the file also shows that nothing follows it.
  EXPECT_EQ(message.substr(190), "\x01INTL 1:1/1 2:250/101\r\x01" "FLAGS  \r");
}

TEST_F(DispatchTest, EntryWithoutSlashStopsWithIllegalFunctionCall) {
  Logs({{"MAILER.LOG", Join({Session("First Sysop", "1:1/1"), Session("Odd Sysop", "1:99")})}});
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_THAT(run.output, ::testing::MatchesRegex(".*Writting Auto Message to: 1:1/1\r\n" +
                                                  FailureLine("Illegal function call")));
  // Entries are finished one by one: the first has its message and its history line before the
  // second, which lacks the slash, stops the run.
  EXPECT_EQ(Messages(), (Lines{"1.msg"}));
  EXPECT_EQ(HistoryEntries(), CrLf({"1:1/1  |FIRST SYSOP   |"}));
}

TEST_F(DispatchTest, MissingNetmailDirectoryStopsInModuleFido) {
  NodeSettings settings;
  settings.netmailDir = "NOWHERE";
  Configure(settings);
  Logs({{"MAILER.LOG", Session("First Sysop", "1:1/1")}});
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitFailure);
  EXPECT_THAT(run.output, ::testing::MatchesRegex(".*" + FailureLine("Path not found", "FIDO")));
  // The history stays without the entry because no message could be stored for it.
  EXPECT_EQ(HistoryEntries(), "");
}

TEST_F(DispatchTest, NetmailDirectoryWithTrailingBackslashWorks) {
  NodeSettings settings;
  settings.netmailDir = "NETMAIL\\";
  Configure(settings);
  // Numbering goes on from the file name already there: after 7.msg comes 8.msg, although 1.msg is
  // free.
  node.Write("NETMAIL/7.msg", "x");
  Logs({{"MAILER.LOG", Session("First Sysop", "1:1/1")}});
  ASSERT_EQ(RunBuiltKestro(node).status, ExitOrdinary);
  EXPECT_EQ(Messages(), (Lines{"7.msg", "8.msg"}));
}

}  // namespace
}  // namespace kestro::e2e
