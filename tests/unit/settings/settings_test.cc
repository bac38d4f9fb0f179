// SPDX-License-Identifier: GPL-2.0-or-later
// kestro.conf: how its lines are read, what each problem says, and how the
// file is found. A problem names the file and the line.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/posix_file_system.h"
#include "helpers/temporary_directory.h"

namespace kestro {
namespace {

// Blank lines, lines of blanks and tabs, and comments set nothing, even when the # is indented or
// the line ends in CR LF. The own nets stand in for the settings here; the defaults of the others
// are checked beside the tests that change them.
TEST(SettingsTest, WithoutLinesEverySettingKeepsItsDefault) {
  for (std::string_view bytes : {"", "\n\n", "# nothing set\n", "  \t# indented comment\r\n\t\n"}) {
    SettingsRead read = ParseSettings("kestro.conf", bytes);
    EXPECT_FALSE(read.problem) << bytes;
    EXPECT_TRUE(read.settings.ownNets.empty()) << bytes;
  }
}

TEST(SettingsTest, ListKeywordsTakeEveryLineInOrder) {
  // A keyword matches in either case. Blanks and tabs around the value are dropped along with the
  // CR, so "\t 39:\t \r" gives "39:". A # opens a comment at the start of a line but is kept
  // inside a value, as is an inner blank: "2:250/ x#y" comes back whole. The repeated keyword
  // appends, where a second "kludges" would be refused.
  SettingsRead read = ParseSettings("kestro.conf",
                                    "own-net 21:1/\n"
                                    "OWN-NET\t 39:\t \r\n"
                                    "# own-net 99:\n"
                                    "own-net   2:250/ x#y\n");
  // The streamed text is evaluated when the assertion fails, so the problem is read just when
  // there is one.
  ASSERT_FALSE(read.problem) << read.problem->what;
  EXPECT_EQ(read.settings.ownNets, (std::vector<std::string>{"21:1/", "39:", "2:250/ x#y"}));
}

TEST(SettingsTest, TheJournalAndTheReportAreSetByTheirKeywords) {
  // The defaults are read first, so that the values set below are seen to differ from them: 31
  // days cannot be mistaken for the default of 400.
  SettingsRead defaults = ParseSettings("kestro.conf", "");
  EXPECT_FALSE(defaults.settings.journal);
  EXPECT_EQ(defaults.settings.journalKeepDays, 400);
  EXPECT_EQ(defaults.settings.reportTo, "All");
  // The value of report-to is the rest of the line, not its first word, so "Stats Robot" keeps its
  // blank.
  SettingsRead read = ParseSettings("kestro.conf",
                                    "journal YES\n"
                                    "journal-keep 31\n"
                                    "report-area /var/spool/ftn/stats\n"
                                    "report-to Stats Robot\n");
  ASSERT_FALSE(read.problem) << read.problem->what;
  EXPECT_TRUE(read.settings.journal);
  EXPECT_EQ(read.settings.journalKeepDays, 31);
  EXPECT_EQ(read.settings.reportArea, "/var/spool/ftn/stats");
  EXPECT_EQ(read.settings.reportTo, "Stats Robot");
}

TEST(SettingsTest, EachValueIsReadByItsType) {
  // Words with a fixed meaning are matched whatever their case, and a character set is stored in
  // its listed spelling: "latin-1" becomes LATIN-1. Paths keep the case they were written in.
  SettingsRead read = ParseSettings("kestro.conf",
                                    "KLUDGES Yes\n"
                                    "charset latin-1\n"
                                    "msgid-sequence /var/spool/ftn/seq\n"
                                    "address 21:1/195@fsxnet\n"
                                    "address 39:901/1.7\n");
  ASSERT_FALSE(read.problem) << read.problem->what;
  EXPECT_TRUE(read.settings.kludges);
  EXPECT_EQ(read.settings.charset.identifier, "LATIN-1");
  EXPECT_EQ(read.settings.msgidSequence.path, "/var/spool/ftn/seq");
  // An address without a point gets point 0 and one without a domain gets an empty domain:
  // 21:1/195@fsxnet is 21, 1, 195, 0 with "fsxnet", while 39:901/1.7 is 39, 901, 1, 7 with none.
  EXPECT_EQ(read.settings.addresses,
            (std::vector<NodeAddress>{{{21, 1, 195, 0}, "fsxnet"}, {{39, 901, 1, 7}, ""}}));
  // Choosing "none" is not the same as leaving the line out, which gives CP850 as checked below.
  EXPECT_EQ(ParseSettings("kestro.conf", "charset NONE\n").settings.charset.identifier, "");

  Settings defaults = ParseSettings("kestro.conf", "").settings;
  EXPECT_FALSE(defaults.kludges);
  EXPECT_EQ(defaults.charset.identifier, "CP850");
  EXPECT_EQ(defaults.msgidSequence.path, "");
  EXPECT_TRUE(defaults.addresses.empty());
}

TEST(SettingsTest, NodelistLinesTakeAPathAndADomainAndTheirSwitchesAWord) {
  // Tabs and blanks both part the path from the domain. The relative lists/FSXNET is taken as
  // written, whereas msgid-sequence refuses a path that does not start with /.
  SettingsRead read = ParseSettings("kestro.conf",
                                    "nodelist /var/lib/ftn/NODELIST\n"
                                    "NODELIST\tlists/FSXNET \t fsxnet\n"
                                    "unlisted ANSWER\n"
                                    "template Yes\n");
  ASSERT_FALSE(read.problem) << read.problem->what;
  EXPECT_EQ(read.settings.nodelists,
            (std::vector<NodelistSetting>{{"/var/lib/ftn/NODELIST", ""}, {"lists/FSXNET", "fsxnet"}}));
  EXPECT_EQ(read.settings.unlisted, UnlistedSystems::Answer);
  EXPECT_TRUE(read.settings.answerTemplate);

  Settings defaults = ParseSettings("kestro.conf", "").settings;
  EXPECT_EQ(defaults.unlisted, UnlistedSystems::Skip);
  EXPECT_FALSE(defaults.answerTemplate);
  // A third word and a domain with a dot get the same message, which quotes the whole value. A
  // switch given twice is refused even though each of its lines would be right alone.
  const struct {
    std::string_view bytes;
    std::string_view what;
  } wrong[] = {
      {"nodelist /x/NODELIST fido net\n",
       "\"nodelist\" \"/x/NODELIST fido net\" has more than a path and a domain of letters, digits, - and _"},
      {"nodelist /x/NODELIST fido.net\n",
       "\"nodelist\" \"/x/NODELIST fido.net\" has more than a path and a domain of letters, digits, - and _"},
      {"unlisted yes\n", "\"unlisted\" \"yes\" is neither answer nor skip"},
      {"unlisted skip\nunlisted answer\n", "\"unlisted\" is given a second time (first on line 1)"},
      {"template maybe\n", "\"template\" \"maybe\" is neither yes nor no"},
  };
  for (const auto& row : wrong) {
    SCOPED_TRACE(row.bytes);
    SettingsRead refused = ParseSettings("kestro.conf", row.bytes);
    ASSERT_TRUE(refused.problem);
    EXPECT_EQ(refused.problem->what, row.what);
  }
}

TEST(SettingsTest, TheFirstWrongLineIsTheProblem) {
  struct Case {
    std::string bytes;
    int line;
    std::string what;
  } cases[] = {
      {"own-net 1:\nfrobnicate yes\nbogus\n", 2, "unknown keyword \"frobnicate\"; kestro.conf(5) lists the keywords"},
      {"own-net\n", 1, "\"own-net\" needs a value"},
      {"own-net \t \n", 1, "\"own-net\" needs a value"},
      {"# fine\n\nown-net 1:\x1b[2J\n", 3, "the line holds the control byte ^[; kestro.conf is a text file"},
      {std::string("own-net 1:\0\n", 12), 1, "the line holds the control byte ^@; kestro.conf is a text file"},
      {"own-net 1:\r\r\n", 1, "the line holds the control byte ^M; kestro.conf is a text file"},
      {"own-net " + std::string(MaxSettingsLineBytes, 'x') + "\n", 1, "the line is longer than 1024 bytes"},
      {"kludges yes\nkludges no\n", 2, "\"kludges\" is given a second time (first on line 1)"},
      {"kludges maybe\n", 1, "\"kludges\" \"maybe\" is neither yes nor no"},
      {"charset UTF-8\n", 1,
       "\"charset\" \"UTF-8\" is chosen by itself: an answer whose text is UTF-8 is marked UTF-8 whatever is set"},
      {"charset KOI8-R\n", 1,
       "\"charset\" \"KOI8-R\" is no character set of the list (none, CP437, CP850, CP852, CP862, CP866, CP1250, "
       "CP1251, CP1252, LATIN-1, LATIN-2, LATIN-5, LATIN-9)"},
      {"msgid-sequence seq\n", 1, "\"msgid-sequence\" \"seq\" is no absolute path (one that starts with /)"},
      {"address 21:1\n", 1, "\"address\" \"21:1\" is no address of the form zone:net/node[.point][@domain]"},
      {"address 0:1/2\n", 1, "\"address\" \"0:1/2\" is no address of the form zone:net/node[.point][@domain]"},
      {"address 21:1/99999\n", 1,
       "\"address\" \"21:1/99999\" is no address of the form zone:net/node[.point][@domain]"},
      {"address 21:1/195@\n", 1,
       "\"address\" \"21:1/195@\" has a domain that is no name of letters, digits, - and _ (at most 32)"},
      {"address 21:1/195@fsx net\n", 1,
       "\"address\" \"21:1/195@fsx net\" has a domain that is no name of letters, digits, - and _ (at most 32)"},
      {"journal maybe\n", 1, "\"journal\" \"maybe\" is neither yes nor no"},
      {"journal-keep 0\n", 1, "\"journal-keep\" \"0\" is not a whole number from 1 to 99999"},
      {"journal-keep 100000\n", 1, "\"journal-keep\" \"100000\" is not a whole number from 1 to 99999"},
      {"journal-keep 99999999999999999999\n", 1,
       "\"journal-keep\" \"99999999999999999999\" is not a whole number from 1 to 99999"},
      {"journal-keep 30 days\n", 1, "\"journal-keep\" \"30 days\" is not a whole number from 1 to 99999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The problem must carry the path exactly as the caller gave it, while the message texts speak
    // of kestro.conf by its plain name.
    SettingsRead read = ParseSettings("/srv/node/kestro.conf", c.bytes);
    ASSERT_TRUE(read.problem);
    EXPECT_EQ(read.problem->file, "/srv/node/kestro.conf");
    EXPECT_EQ(read.problem->line, c.line);
    EXPECT_EQ(read.problem->what, c.what);
  }
}

TEST(SettingsTest, TheProblemLineShowsNoControlByteRaw) {
  // The line also has no known keyword, but the control byte is reported first, so none of the
  // line's text is echoed. The file name is cleaned too: byte 0x1B is shown as ^[.
  SettingsRead read = ParseSettings("node\x1b/kestro.conf", "\x1b]0;x\x07 yes\n");
  ASSERT_TRUE(read.problem);
  EXPECT_EQ(SettingsProblemLine(*read.problem),
            "node^[/kestro.conf, line 1: the line holds the control byte ^[; kestro.conf is a text file");
  EXPECT_EQ(SettingsProblemLine({"/x/kestro.conf", 0, "does not exist"}), "/x/kestro.conf: does not exist");
}

// GoogleTest builds a new fixture for each test, so a file written by one is not there for the
// next.
class SettingsFileTest : public ::testing::Test {
 protected:
  // With mustExist false a missing file is accepted, as when the operator named none; with true it
  // is a problem.
  SettingsRead Read(const std::string& name, bool mustExist) {
    platform::PosixFileSystem fileSystem(directory.path());
    return ReadSettingsFile(fileSystem, directory / name, mustExist);
  }
  testing::TemporaryDirectory directory;
};

TEST_F(SettingsFileTest, AMissingFileIsNoProblemUnlessItWasNamed) {
  EXPECT_FALSE(Read("kestro.conf", false).problem);
  SettingsRead named = Read("kestro.conf", true);
  ASSERT_TRUE(named.problem);
  EXPECT_EQ(named.problem->line, 0);
  EXPECT_EQ(named.problem->what, "does not exist");
}

TEST_F(SettingsFileTest, WhatIsNoTextFileOfTheOperatorIsRefusedWhole) {
  directory.MakeDirectory("conf.d");
  // A directory exists but has no bytes to read, so it must not pass for an empty or a missing
  // file. Just the start of the message is compared.
  SettingsRead read = Read("conf.d", true);
  ASSERT_TRUE(read.problem);
  EXPECT_EQ(read.problem->line, 0);
  EXPECT_TRUE(read.problem->what.starts_with("cannot be read (Path/File access error)")) << read.problem->what;

  // One byte over the limit. The content is a single comment far longer than a line may be, so the
  // message also shows that the size is judged before the lines are.
  directory.Write("huge.conf", std::string(MaxSettingsBytes + 1, '#'));
  read = Read("huge.conf", true);
  ASSERT_TRUE(read.problem);
  EXPECT_EQ(read.problem->what, "is larger than 1048576 bytes");
}

TEST_F(SettingsFileTest, AFileIsReadWhole) {
  // The last line has no newline and must still be read as a setting.
  directory.Write("kestro.conf", "own-net 21:\nown-net 39:");
  SettingsRead read = Read("kestro.conf", false);
  ASSERT_FALSE(read.problem);
  EXPECT_EQ(read.settings.ownNets, (std::vector<std::string>{"21:", "39:"}));
}

// kestro.conf(5) is where an operator looks a keyword up: it names each one.
TEST(SettingsTest, TheManPageNamesEveryKeyword) {
  // KESTRO_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
  // The page is read from the source tree when the test runs.
  std::ifstream page(KESTRO_SOURCE_DIR "/man/kestro.conf.5");
  ASSERT_TRUE(page) << "man/kestro.conf.5";
  std::stringstream text;
  text << page.rdbuf();
  // The keywords come from the settings code itself, so one added there without an entry in the
  // page fails here.
  for (std::string_view keyword : SettingsKeywords()) {
    std::string roff;  // a hyphen is \- in roff
    for (char c : keyword) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    // The newline before .B ties the match to a macro at the start of a line, so a mention in
    // running text does not count: own-net is sought as .B own\-net.
    EXPECT_NE(text.str().find("\n.B " + roff), std::string::npos) << keyword;
  }
}

}  // namespace
}  // namespace kestro
