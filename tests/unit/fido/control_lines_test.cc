// SPDX-License-Identifier: GPL-2.0-or-later
// The control lines an answer carries with kludges on, each in the form its
// FTSC document gives, and where they stand in the message text.
#include "fido/control_lines.h"

#include <gtest/gtest.h>

#include "helpers/fake_devices.h"

namespace kestro {
namespace {

// FTS-4008: "The offset is written as [-]hhmm": hours and minutes, always
// four digits, a minus sign west of UTC and no plus sign east of it.
TEST(ControlLinesTest, TzutcIsTheOffsetInFourDigitsWithoutAPlus) {
  struct Case {
    int minutes;
    const char* text;
  } cases[] = {
      {0, "0000"},     {60, "0100"},   {120, "0200"},   {330, "0530"},  {345, "0545"},  {-570, "-0930"},
      {-300, "-0500"}, {-30, "-0030"}, {840, "1400"},   {-720, "-1200"}, {765, "1245"}, {-210, "-0330"},
  };
  for (const Case& c : cases) EXPECT_EQ(TzutcText(c.minutes), c.text) << c.minutes;
}

// FTS-5003: "CHRS: <identifier> <level>"; UTF-8 is level 4 ("UTF-8 4"). A
// text that is plain ASCII gets the configured set; one that is valid UTF-8
// with any byte above 127 gets UTF-8; anything else the configured set.
TEST(ControlLinesTest, ChrsFollowsTheBytesOfTheText) {
  struct Case {
    const char* name;
    std::string text;
    std::string legacy;
    std::string chrs;
  } cases[] = {
      {"ASCII", "Hello, thank you for calling.\r\n", "CP850", "CP850 2"},
      {"ASCII, charset none", "Hello.\r\n", "", ""},
      {"empty", "", "LATIN-1", "LATIN-1 2"},
      {"UTF-8 umlauts", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln\r\n", "CP850", "UTF-8 4"},
      {"UTF-8, charset none", "\xe2\x82\xac 5\r\n", "", "UTF-8 4"},
      {"UTF-8 four bytes", "\xf0\x9f\x93\xa1\r\n", "CP437", "UTF-8 4"},
      {"CP850 umlauts", "Gr\x81\xe1" "e aus K\x94ln\r\n", "CP850", "CP850 2"},
      {"CP850, charset none", "K\x94ln\r\n", "", ""},
      {"UTF-8 and one CP850 byte", "K\xc3\xb6ln und K\x94ln\r\n", "CP437", "CP437 2"},
      {"sequence cut short at the end", "K\xc3", "CP850", "CP850 2"},
      {"overlong slash", "\xc0\xaf", "CP850", "CP850 2"},
      {"overlong three bytes", "\xe0\x80\xaf", "CP850", "CP850 2"},
      {"surrogate", "\xed\xa0\x80", "CP850", "CP850 2"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "CP850", "CP850 2"},
      {"lone continuation byte", "\x80", "CP850", "CP850 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChrsText(c.text, c.legacy), c.chrs) << c.name;
}

// FTS-0009: "^AMSGID: origaddr serialno", the serial eight hexadecimal
// digits; the origin as zone:net/node, a point and a domain where there are.
TEST(ControlLinesTest, MsgidNamesTheOriginAndEightHexDigits) {
  struct Case {
    MessageAddress origin;
    uint32_t serial;
    const char* text;
  } cases[] = {
      {{2, 250, 101, 0}, 0x6b2e3a1d, "2:250/101 6b2e3a1d"},
      {{2, 250, 101, 0}, 0x1f, "2:250/101 0000001f"},
      {{21, 1, 195, 0, "fsxnet"}, 0xffffffff, "21:1/195@fsxnet ffffffff"},
      {{39, 901, 1, 7, "amiganet"}, 1, "39:901/1.7@amiganet 00000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(MsgidText(c.origin, c.serial), c.text);
}

TEST(ControlLinesTest, TheLinesFollowFlagsAndToptAndComeBeforeTheText) {
  StoredMessage message;
  message.subject = "  FILES.ZIP  ";
  message.body = "Gr\xc3\xbc\xc3\x9f" "e\r\n";
  message.destination = {1, 106, 5, 2};
  message.origin = {2, 250, 101, 0};
  message.flagsText = "DIR";
  message.moreControlLines = AnswerControlLines(message, {0x1234abcd, "KESTRO 1.1", -570, "CP850"});
  testing::FixedWallClock clock({2026, 12, 25, 10, 0, 0, 0});
  EXPECT_EQ(ComposeMessage(message, clock).text,
            "\x01INTL 1:106/5 2:250/101\r\x01" "FLAGS DIR\r\x01TOPT 2\r"
            "\x01MSGID: 2:250/101 1234abcd\r\x01PID: KESTRO 1.1\r\x01TZUTC: -0930\r\x01" "CHRS: UTF-8 4\r"
            "Gr\xc3\xbc\xc3\x9f" "e\r\n");
}

// The subject counts as text: an ASCII answer with a UTF-8 subject is UTF-8.
TEST(ControlLinesTest, TheSubjectCountsForTheCharacterSet) {
  StoredMessage message;
  message.subject = "Datei\xc3\xbc" "bersicht";
  message.body = "Hello.\r\n";
  std::vector<Text> lines = AnswerControlLines(message, {1, "KESTRO 1.1", 0, "CP850"});
  EXPECT_EQ(lines.back(), "CHRS: UTF-8 4");
  message.subject = "FILES";
  lines = AnswerControlLines(message, {1, "KESTRO 1.1", 0, ""});
  EXPECT_EQ(lines, (std::vector<Text>{"MSGID: 0:0/0 00000001", "PID: KESTRO 1.1", "TZUTC: 0000"}))
      << "charset none: no CHRS for an ASCII answer";
}

}  // namespace
}  // namespace kestro
