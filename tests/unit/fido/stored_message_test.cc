// SPDX-License-Identifier: GPL-2.0-or-later
// Stored messages byte for byte: the header at its offsets, the fields cut
// so that a NUL ends each, the control lines, and the file written whole.
#include "fido/stored_message.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "fido/message_numbering.h"
#include "helpers/fake_devices.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "platform/wall_clock.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using testing::FixedWallClock;

const FixedWallClock March1996({1996, 3, 5, 14, 7, 33, 10});

// Fills a field with NULs to its fixed width, as the header stores it. A text longer than the
// width would be cut without a NUL, so callers pass at most size - 1 characters.
std::string Padded(std::string text, size_t size) {
  text.resize(size, '\0');
  return text;
}

// Writes each value as 16 bits, low byte first, negative ones in two's complement: -300 is 0xFED4
// and becomes D4 FE.
std::string Words(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  }
  return bytes;
}

// The blanks around the from-name and the subject are there to be trimmed. Tests change single
// fields of this message and keep the rest.
StoredMessage Example() {
  StoredMessage message;
  message.netmailDir = "NETMAIL";
  message.body = "Hello.\r\n";
  message.fromName = "  File Desk  ";
  message.toName = "FIRST SYSOP";
  message.subject = " FILES.ZIP ";
  message.destination = {2, 250, 101, 0};
  message.origin = {3, 640, 12, 0};
  message.attribute = 257;
  message.flagsText = "DIR";
  return message;
}

TEST(StoredMessageTest, WholeFileByteForByte) {
  // The fields of 36, 36 and 72 bytes put the date at 144. With its NUL it takes 20 bytes, so the
  // 13 words start at 164 and the text at 190.
  std::string expected = Padded("File Desk", 36) + Padded("FIRST SYSOP", 36) + Padded("FILES.ZIP", 72) +
                         std::string("05 Mar 96  14:07:33") + '\0' +
                         Words({0, 101, 12, 0, 640, 250, 0, 0, 0, 0, 0, 257, 0}) +
                         "\x01INTL 2:250/101 3:640/12\r\x01" "FLAGS DIR\r" + "Hello.\r\n";
  // 190 header bytes, then the INTL line of 25 and the FLAGS line of 11, each counted with its
  // leading 0x01 and closing CR, then 8 of body. A wrong expectation stops the test here, before
  // the comparison.
  ASSERT_EQ(expected.size(), 190u + 25 + 11 + 8);
  EXPECT_EQ(StoredMessageBytes(Example(), March1996), expected);
}

// The lengths stand on both sides of the limit: 35 characters fit a 36-byte field, while the 36th
// gives way to the NUL. The subject does the same at 71 and 72.
TEST(StoredMessageTest, NamesAndSubjectAlwaysEndInNul) {
  struct Case {
    size_t fromLength, subjectLength;
    size_t fromKept, subjectKept;
  } cases[] = {{35, 71, 35, 71}, {36, 72, 35, 71}, {40, 80, 35, 71}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromLength);
    StoredMessage message = Example();
    message.fromName = std::string(c.fromLength, 'F');
    message.subject = std::string(c.subjectLength, 'S');
    std::string bytes = StoredMessageBytes(message, March1996);
    EXPECT_EQ(bytes.substr(0, 36), Padded(std::string(c.fromKept, 'F'), 36));
    EXPECT_EQ(bytes.substr(72, 72), Padded(std::string(c.subjectKept, 'S'), 72));
  }
}

TEST(StoredMessageTest, NegativeAddressesAndBlankFlags) {
  StoredMessage message = Example();
  message.destination = {-1, -2, -300, 0};
  message.origin = {0, -32768, 32767, 0};
  message.flagsText = " ";
  message.body = "";
  std::string bytes = StoredMessageBytes(message, March1996);
  // The words hold node and net but no zone: destination zone -1 shows only in the INTL line
  // below.
  EXPECT_EQ(bytes.substr(164, 26), Words({0, -300, 32767, 0, -32768, -2, 0, 0, 0, 0, 0, 257, 0}));
  // A flags text of one blank still gives a FLAGS line, and with an empty body the message ends
  // after it. The literal is split because F is a hex digit and would be read as part of \x01.
  EXPECT_EQ(bytes.substr(190), "\x01INTL -1:-2/-300 0:-32768/32767\r\x01" "FLAGS  \r");
}

TEST(StoredMessageTest, PointTravelsInTopt) {
  StoredMessage message = Example();
  message.destination.point = 8;
  EXPECT_EQ(StoredMessageBytes(message, March1996).substr(190),
            "\x01INTL 2:250/101 3:640/12\r\x01" "FLAGS DIR\r\x01TOPT 8\rHello.\r\n");
}

TEST(StoredMessageTest, DateText) {
  // The year is written as its last two digits, so 2000 gives 00. The last date accepted is the
  // end of 2078.
  EXPECT_EQ(MessageDateText(FixedWallClock({2000, 1, 9, 0, 0, 0, 0})), "09 Jan 00");
  EXPECT_EQ(MessageDateText(FixedWallClock({2078, 12, 31, 23, 59, 59, 99})), "31 Dec 78");
  try {
    MessageDateText(FixedWallClock({2079, 1, 1, 0, 0, 0, 0}));
    FAIL() << "a date after 2078 must stop the run";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message, msg::IllegalFunctionCall);
  }
}

class WriteStoredMessageTest : public ::testing::Test {
 protected:
  WriteStoredMessageTest() : fs(node.path()), files(fs), lookup(fs), numbering(files, lookup) {
    node.MakeDirectory("NETMAIL");
  }

  // ADD_FAILURE marks the test as failed without leaving the function, so an empty Failure is
  // still returned for the caller's checks.
  Failure WriteExpectingFailure(const StoredMessage& message) {
    try {
      WriteStoredMessage(numbering, March1996, message);
    } catch (const Failure& failure) {
      return failure;
    }
    ADD_FAILURE() << "no failure";
    return {};
  }

  // Members are built in the order declared, and each needs those above it: the file system needs
  // the directory's path, files and lookup need the file system, and the numbering needs both.
  // Keep this order.
  testing::TemporaryDirectory node;
  platform::PosixFileSystem fs;
  FileTable files;
  DirectoryLookup lookup;
  MessageNumbering numbering;
};

TEST_F(WriteStoredMessageTest, NumbersFollowOneAnother) {
  EXPECT_EQ(WriteStoredMessage(numbering, March1996, Example()), 1);
  EXPECT_EQ(WriteStoredMessage(numbering, March1996, Example()), 2);
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"1.msg", "2.msg"}));
  // The number appears only in the file name, so both files hold the same bytes.
  EXPECT_EQ(node.Read("NETMAIL/2.msg"), StoredMessageBytes(Example(), March1996));
}

// Names that the numbering's lookup passes over (no ordinary files) are
// still taken, in whatever case their host names stand.
TEST_F(WriteStoredMessageTest, FileTheLookupCannotSeeIsNeverOverwritten) {
  // A FIFO holds 1 and directories hold 2 and 4. The first message therefore passes over two
  // numbers and gets 3; the second finds 4 taken and gets 5.
  ASSERT_EQ(mkfifo(node.PathOf("NETMAIL/1.msg").c_str(), 0600), 0);
  node.MakeDirectory("NETMAIL/2.MSG");
  node.MakeDirectory("NETMAIL/4.Msg");
  EXPECT_EQ(WriteStoredMessage(numbering, March1996, Example()), 3);
  EXPECT_EQ(WriteStoredMessage(numbering, March1996, Example()), 5);
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"1.msg", "2.MSG", "3.msg", "4.Msg", "5.msg"}));
}

TEST_F(WriteStoredMessageTest, MissingDirectoryStopsInModuleFidoWritingNothing) {
  StoredMessage message = Example();
  message.netmailDir = "NOWHERE";
  Failure failure = WriteExpectingFailure(message);
  EXPECT_EQ(failure.message, msg::PathNotFound);
  EXPECT_EQ(failure.module, Module::Fido);
  // The missing directory is not created on the way.
  EXPECT_EQ(node.List(), (std::vector<std::string>{"NETMAIL"}));
}

// 32767 is the largest value of the 16-bit message number, so the next one must stop the run
// instead of wrapping to a negative number.
TEST_F(WriteStoredMessageTest, NoNumberAboveTheHighestPossible) {
  node.Write("NETMAIL/32767.msg", "x");
  Failure failure = WriteExpectingFailure(Example());
  EXPECT_EQ(failure.message, msg::Overflow);
  EXPECT_EQ(failure.module, Module::Fido);
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"32767.msg"}));
}

TEST_F(WriteStoredMessageTest, LateDateStopsBeforeAnythingIsWritten) {
  try {
    WriteStoredMessage(numbering, FixedWallClock({2079, 1, 1, 0, 0, 0, 0}), Example());
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.module, Module::Fido);
  }
  // Not even an empty file may remain, so the date has to be turned into text before a file is
  // created.
  EXPECT_TRUE(node.List("NETMAIL").empty());
}

}  // namespace
}  // namespace kestro
