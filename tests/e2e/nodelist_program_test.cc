// SPDX-License-Identifier: GPL-2.0-or-later
// The nodelist as the built program meets it: kestro.conf's nodelist lines
// decide whom a run answers (a Down node never, and not recorded; a system
// of a covered zone no list holds only with "unlisted answer"; Hold and Pvt
// nodes as any other; a point by its boss; a zone no list covers as
// without lists), the list's sysop name stands where the request gave
// none, MESSAGE.TXT can be a template, and --check names each list, its age
// and every line it cannot read. Hostile lists never stop a run.
#include <gtest/gtest.h>

#include <ctime>

#include "e2e/node_fixture.h"
#include "helpers/zip_archive.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

// Runs the built kestro against nodelists made in the test and checks whom it answers, under which
// name, and what it reports about lists it cannot use. TestList supplies the list, and the
// fixture's log supplies nine sessions whose addresses it treats differently. Run writes
// kestro.conf and starts the program; HistoryEntries and ToNames then read back the history and
// the stored messages. Both persist within a test, so a second run sees what the first one left.
std::string Field(const std::string& bytes, size_t offset, size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

std::tm Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The day number of the list that is `age` days old today, across the new
// year where today is early in it.
int DayNumberOfAge(int age) {
  std::tm today = Today();
  // tm_year counts from 1900, and the year before this one is wanted because a negative day number
  // falls in it.
  int lastYear = today.tm_year + 1900 - 1;
  bool leap = (lastYear % 4 == 0 && lastYear % 100 != 0) || lastYear % 400 == 0;
  // tm_yday starts at 0 and list day numbers at 1.
  int day = today.tm_yday + 1 - age;
  // On January 5 an age of 20 gives 5 - 20 = -15, and after a common year -15 + 365 = 350, which
  // is December 16. At most one new year is crossed, so `age` has to stay below a year.
  return day >= 1 ? day : day + (leap ? 366 : 365);
}

std::string ListHeader(int day) {
  char header[96];
  // The day is padded to three digits, so 52 becomes 052. The calendar date in the text is fixed
  // and does not follow `day`. The --check test counts on the closing 0 not being the list's real
  // checksum.
  std::snprintf(header, sizeof header, ";A Test Nodelist for Friday, December 25, 2026 -- Day number %03d : 0", day);
  return header;
}

// Every keyword, in zone 2 (the node's own net 2:250 among them).
std::string TestList(int day) {
  return CrLf({ListHeader(day), ";S every keyword",
               "Zone,2,Europe,Europe,Zone_Two,-Unpublished-,300,CM",
               "Region,24,Germany,DE,Region_Op,-Unpublished-,300",
               "Host,240,Net_240,Hamburg,Host_Op,-Unpublished-,300,CM",
               "Hub,10,Hub_Box,Hamburg,Hub_Op,-Unpublished-,300",
               ",1,Listed_Box,Hamburg,Anna_Listed,49-40-1,300,CM",
               "Pvt,2,Quiet_Box,Kiel,Paul_Private,-Unpublished-,300",
               "Hold,3,Held_Box,Kiel,Hanna_Hold,49-431-3,300",
               "Down,4,Gone_Box,Kiel,Dieter_Down,49-431-4,300",
               ",5,Nameless_Box,Luebeck,Nora_Named,49-451-5,300",
               ",6,Boss_Box,Bremen,Boris_Boss,49-421-6,300",
               ",7,Placeholder_Box,Bremen,Sven_Sysop,49-421-7,300",
               "Host,250,Net_250,Hamburg,Own_Host,-Unpublished-,300",
               ",101,Own_Box,Hamburg,Own_Sysop,-Unpublished-,300"}) +
         "\x1a";
}

class NodelistProgramTest : public NodeTest {
 protected:
  void SetUp() override {
    Configure();
    // Against TestList, 2:240/1 is an ordinary node, /4 is Down, /3 Hold and /2 Pvt; /99 is in no
    // line, 6.1 is a point of the listed node 6, and 1:105/42 lies outside the only zone listed.
    // The last two sessions give an empty name and the bare word SysOp, and for both the name is
    // expected from the list. The tests depend on this order, because messages are numbered in it.
    Logs({{"MAILER.LOG", Join({Session("Log Listed", "2:240/1"), Session("Dieter Down", "2:240/4"),
                               Session("Hanna Hold", "2:240/3"), Session("Paul Private", "2:240/2"),
                               Session("Nobody Known", "2:240/99"), Session("Point Op", "2:240/6.1"),
                               Session("Fido Sysop", "1:105/42"), Session("", "2:240/5"),
                               Session("SysOp", "2:240/7")})}});
    // @unknown@ is no field the template fills, so it must come through unchanged.
    AnswerText({"Hello @sysop@ of @system@ in @location@ (@address@), @date@; @unknown@ stays."});
  }
  // Writes kestro.conf and runs the program once, expecting an ordinary exit and nothing on
  // standard error. Tests that expect complaints there call RunBuiltKestro or RunProgram
  // themselves.
  RunResult Run(const std::string& settings) {
    node.Write("kestro.conf", settings);
    RunResult run = RunBuiltKestro(node);
    EXPECT_EQ(run.status, ExitOrdinary) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    return run;
  }
  std::string HistoryEntries() const {
    std::string history = node.Read("log.spm");
    // The first line of the history is left out; only what follows its CR LF is compared.
    return history.substr(history.find("\r\n") + 2);
  }
  // The to-name of each stored message, in the order of their numbers.
  Lines ToNames() const {
    Lines names;
    // Counting stops at the first number with no file, so a gap would hide the messages after it.
    for (int number = 1; node.Exists("NETMAIL/" + std::to_string(number) + ".msg"); ++number) {
      names.push_back(Field(node.Read("NETMAIL/" + std::to_string(number) + ".msg"), 36, 36));
    }
    return names;
  }
};

TEST_F(NodelistProgramTest, EachRequestIsAnsweredOrNotByItsListing) {
  // The setting below names the list without its extension, so the program has to find
  // NODELIST.052 by itself.
  node.Write("lists/NODELIST.052", TestList(52));
  RunResult run = Run("nodelist lists/NODELIST\n");
  // One search for the whole block checks the order of the nine decisions as well, and that
  // nothing is printed between them.
  EXPECT_NE(run.output.find("Writting Auto Message to: 2:240/1\r\n"
                            "Not sending to Down node: 2:240/4\r\n"
                            "Writting Auto Message to: 2:240/3\r\n"
                            "Writting Auto Message to: 2:240/2\r\n"
                            "Not sending to unlisted node: 2:240/99\r\n"
                            "Writting Auto Message to: 2:240/6.1\r\n"
                            "Writting Auto Message to: 1:105/42\r\n"
                            "Writting Auto Message to: 2:240/5\r\n"
                            "Writting Auto Message to: 2:240/7\r\n"),
            std::string::npos)
      << run.output;
  // Seven of the nine requests are recorded: the Down node and the unlisted one are missing. The
  // point keeps the name from its own request and does not get that of its boss, Boris Boss. Names
  // are in capitals whether they come from the log or from the list.
  EXPECT_EQ(HistoryEntries(), CrLf({"2:240/1  |LOG LISTED   |", "2:240/3  |HANNA HOLD   |",
                                    "2:240/2  |PAUL PRIVATE   |", "2:240/6.1  |POINT OP   |",
                                    "1:105/42  |FIDO SYSOP   |", "2:240/5  |NORA NAMED   |",
                                    "2:240/7  |SVEN SYSOP   |"}));
  EXPECT_EQ(ToNames(), (Lines{"LOG LISTED", "HANNA HOLD", "PAUL PRIVATE", "POINT OP", "FIDO SYSOP", "NORA NAMED",
                              "SVEN SYSOP"}));
  EXPECT_NE(node.Read("kestro.log").find("2:240/4  |Dieter Down   |"), std::string::npos)
      << "the pending list is the scan's";
  // Without "template yes" MESSAGE.TXT stands as written.
  EXPECT_NE(node.Read("NETMAIL/1.msg").find("Hello @sysop@ of @system@"), std::string::npos);

  // The second run starts from the first one's history. The Down node was not recorded there, so
  // its request comes up again, while the seven answered ones must not produce further messages.
  RunResult again = Run("nodelist lists/NODELIST\n");
  EXPECT_NE(again.output.find("Not sending to Down node: 2:240/4\r\n"), std::string::npos) << "asked again, still Down";
  EXPECT_EQ(ToNames().size(), 7u) << "and the others are found in the history";
}

TEST_F(NodelistProgramTest, UnlistedAnswerAnswersTheUnlistedButNeverTheDown) {
  node.Write("NODELIST.TXT", TestList(52));
  RunResult run = Run("nodelist NODELIST.TXT fidonet\nunlisted answer\n");
  EXPECT_NE(run.output.find("Writting Auto Message to: 2:240/99\r\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Not sending to Down node: 2:240/4\r\n"), std::string::npos);
  // Nine requests less the Down node; 2:240/99 is now among those answered.
  EXPECT_EQ(ToNames().size(), 8u);
}

TEST_F(NodelistProgramTest, AnswersFillTheTemplateFromTheRequestAndTheList) {
  node.Write("NODELIST.TXT", TestList(52));
  Run("nodelist NODELIST.TXT\ntemplate yes\n");
  // The Down and unlisted requests get no message, so the numbers run /1, /3, /2, /6.1, 1:105/42,
  // /5, /7, which makes 2:240/5 the sixth.
  std::string listed = node.Read("NETMAIL/6.msg");  // 2:240/5, named by the list
  size_t start = listed.find("Hello");
  ASSERT_NE(start, std::string::npos) << listed;
  // Only the text from "Hello" up to the carriage return is passed, because MatchesWithClock
  // compares from end to end. The list's underscores come out as spaces, and the name keeps the
  // list's capitals and small letters here, although the to-name is all capitals.
  EXPECT_TRUE(MatchesWithClock("Hello Nora Named of Nameless Box in Luebeck (2:240/5), {DATE}; @unknown@ stays.",
                               listed.substr(start, listed.find('\r', start) - start)))
      << listed;
  std::string unlisted = node.Read("NETMAIL/5.msg");  // 1:105/42, in a zone no list covers
  // With no listing for zone 1, @system@ and @location@ stay as written, while the name and
  // address come from the request.
  EXPECT_NE(unlisted.find("Hello FIDO SYSOP of @system@ in @location@ (1:105/42), "), std::string::npos) << unlisted;
}

TEST_F(NodelistProgramTest, APackedListDecidesAsThePlainOne) {
  node.Write("plain/NODELIST.052", TestList(52));
  // The archive holds the same list under its plain name, so any difference between the two runs
  // would come from the unpacking.
  node.Write("packed/NODELIST.Z52", testing::ZipArchive({{"NODELIST.052", TestList(52)}}));
  RunResult plain = Run("nodelist plain/NODELIST\n");
  std::string plainHistory = HistoryEntries();
  Lines plainNames = ToNames();
  // The history and the messages of the first run have to go, or the second would find the
  // requests already answered and print something else. An empty NETMAIL also lets the numbering
  // start at 1 again for ToNames.
  node.Remove("log.spm");
  for (const std::string& name : node.List("NETMAIL")) node.Remove("NETMAIL/" + name);
  RunResult packed = Run("nodelist packed/NODELIST\n");
  EXPECT_EQ(packed.output, plain.output);
  EXPECT_EQ(HistoryEntries(), plainHistory);
  EXPECT_EQ(ToNames(), plainNames);
}

TEST_F(NodelistProgramTest, CheckNamesEachListItsAgeAndTheLinesItCannotRead) {
  // The day is worked out from today's date so that the expected "20 days old" holds whenever the
  // test is run.
  int old = DayNumberOfAge(20);
  std::string hostile = TestList(old);
  hostile.insert(hostile.find("Host,250"), CrLf({",8,Few_Fields", ",9," + std::string(100000, 'L') + ",x,y,-,300",
                                                 std::string(",10,Nul\0Inside,x,y,-,300", 24), ",40000,Big,x,y,-,300"}));
  node.Write("NODELIST.TXT", hostile);
  // One byte over the limit: 64 MiB is 67108864 bytes, and this list has 67108865.
  node.Write("huge.zip", testing::ZipArchive({{"NODELIST.052", std::string((64u << 20) + 1, ';')}}));
  // One usable list and three that fail in different ways. The last name matches no file because
  // the only NODELIST beside it ends in TXT and not in a day number.
  node.Write("kestro.conf", "nodelist NODELIST.TXT\nnodelist huge.zip\nnodelist missing/NODELIST\nnodelist NODELIST\n");
  // --check may only report; the comparison after the loop shows that it created, changed or
  // deleted nothing.
  std::string before = Snapshot(node.path());
  RunResult check = RunBuiltKestro(node, {"--check"});
  EXPECT_EQ(check.status, 1) << check.output;
  const std::string days = "20";
  // The later entries are wrapped in std::string because a braced list in a range-for needs
  // elements of one type, and the first two are already strings. The count stays at 13 systems, so
  // the four unreadable lines are not counted.
  for (const std::string& line :
       {"NODELIST.TXT: the nodelist taken for \"" + node.path() + "/NODELIST.TXT\": day " + std::to_string(old) +
            ", " + days + " days old, 13 systems in zone 2; its checksum is not the one its first line names",
        "NODELIST.TXT: is " + days + " days old: a node it marks Down may be up again",
        std::string("NODELIST.TXT, line 14: cannot be read (fewer than seven fields)"),
        std::string("NODELIST.TXT, line 15: cannot be read (longer than 1024 bytes)"),
        std::string("NODELIST.TXT, line 16: cannot be read (a control byte inside the line)"),
        std::string("NODELIST.TXT, line 17: cannot be read (a number outside 0 to 32767)"),
        std::string("huge.zip: the nodelist named in the settings cannot be used (larger than 64 MiB)"),
        std::string("missing/NODELIST: the nodelist named in the settings cannot be used (Path not found)"),
        std::string("NODELIST: the nodelist named in the settings cannot be used (no file NODELIST.nnn or "
                    "NODELIST.Znn)")}) {
    EXPECT_NE(check.output.find(line), std::string::npos) << line << "\n" << check.output;
  }
  EXPECT_EQ(Snapshot(node.path()), before);

  // The ordinary run goes on with what it can use: the readable lines of NODELIST.TXT still keep
  // the Down node from being answered.
  RunResult run = RunBuiltKestro(node);
  EXPECT_EQ(run.status, ExitOrdinary) << run.output << run.errors;
  EXPECT_NE(run.output.find("Not sending to Down node: 2:240/4\r\n"), std::string::npos);
  // Standard error is compared whole, so a run reports the three unusable lists in the order of
  // the settings and says nothing of the unreadable lines, which only --check names.
  EXPECT_EQ(run.errors, "kestro: nodelist " + node.path() +
                            "/huge.zip cannot be used (larger than 64 MiB); requests from its zones are answered as "
                            "without it (run kestro --check)\n"
                            "kestro: nodelist " + node.path() + "/missing/NODELIST cannot be used (Path not found); "
                            "requests from its zones are answered as without it (run kestro --check)\n"
                            "kestro: nodelist " + node.path() + "/NODELIST cannot be used (no file NODELIST.nnn or "
                            "NODELIST.Znn); requests from its zones are answered as without it (run kestro --check)\n");
}

TEST_F(NodelistProgramTest, APackedListWhoseLibraryCannotBeLoadedSaysWhatToInstall) {
  node.Write("packed/NODELIST.Z52", testing::ZipArchive({{"NODELIST.052", TestList(52)}}));
  node.Write("kestro.conf", "nodelist packed/NODELIST\n");
  auto runWithWrongLibrary = [&](std::vector<std::string> arguments) {
    // Starting through env sets the library path for the child alone. The directory holds a
    // libarchive.so.13 without archive_read_new, so the file is found but the symbol is not.
    std::vector<std::string> argv = {"/usr/bin/env", "LD_LIBRARY_PATH=" NOT_LIBARCHIVE_DIR, KESTRO_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(node.path(), argv);
  };
  // The reason is the loader's own message followed by the advice on what to install, and both the
  // check and the run must give it in the same words.
  const std::string reason = NOT_LIBARCHIVE_DIR "/libarchive.so.13: undefined symbol: archive_read_new; a packed "
                             "list needs libarchive.so.13: install the Debian package libarchive13";
  RunResult check = runWithWrongLibrary({"--check"});
  EXPECT_EQ(check.status, 1) << check.output << check.errors;
  // The check names the file it found, NODELIST.Z52, whereas the run's error further down names
  // the path as the setting gives it, without an extension.
  EXPECT_NE(check.output.find("packed/NODELIST.Z52: the nodelist named in the settings cannot be used (" + reason +
                              ")"),
            std::string::npos)
      << check.output;

  RunResult run = runWithWrongLibrary({});
  EXPECT_EQ(run.status, ExitOrdinary) << run.output << run.errors;
  // Dieter Down's node is answered here, unlike in the other tests, because its Down mark is in
  // the list that could not be opened.
  EXPECT_NE(run.output.find("Writting Auto Message to: 2:240/4\r\n"), std::string::npos)
      << "a Down node of the list is answered as without it\n" << run.output;
  EXPECT_EQ(run.errors, "kestro: nodelist " + node.path() + "/packed/NODELIST cannot be used (" + reason +
                            "); requests from its zones are answered as without it (run kestro --check)\n");
}

}  // namespace
}  // namespace kestro::e2e
