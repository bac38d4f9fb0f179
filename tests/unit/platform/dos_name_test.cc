// SPDX-License-Identifier: GPL-2.0-or-later
// The 8.3 name rules on their own: the shaping of a component, the alias of a
// host name, and pattern matching cell by cell.
#include "platform/dos_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestro::platform {
namespace {

// Tables of names and expected results drive the checks of shaping, aliases and matching, and a
// last test splits whole paths into components. Refused marks a name that has no DOS form. It is
// not the same as an empty result, which is what an empty component rightly shapes to.
constexpr std::nullopt_t Refused = std::nullopt;

// Too long is cut, but malformed is refused: "README.TEXT" loses its last letter, while "A.B.C"
// gives nothing. The row with the control byte is written as two literals because "\x01B" would be
// read as a single hex escape.
TEST(ShapeComponentTest, ShapesOrRefusesTypedComponents) {
  struct Case {
    const char* component;
    std::optional<std::string> shaped;
  } cases[] = {
      {"KESTRO.CFG", "KESTRO.CFG"},
      {"", ""},
      {"ABCDEFGH", "ABCDEFGH"},
      {"ABCDEFGHI", "ABCDEFGH.I"},        // the ninth character starts the extension
      {"ABCDEFGHIJKLM", "ABCDEFGH.IJK"},  // and the extension stops at three
      {"README.TEXT", "README.TEX"},
      {"FOO.", "FOO"},  // a "." with nothing after it is dropped
      {"*.MSG", "*.MSG"},
      {"A?.TXT", "A?.TXT"},
      {".PROFILE", Refused},
      {" LEADING", Refused},
      {"A.B.C", Refused},
      {"ABCDEFGHI.J", Refused},  // a "." after the extension has begun
      {"A+B", Refused}, {"A,B", Refused}, {"A;B", Refused}, {"A=B", Refused}, {"A[B", Refused},
      {"A]B", Refused}, {"A|B", Refused}, {"A<B", Refused}, {"A>B", Refused}, {"A:B", Refused},
      {"A\"B", Refused}, {"A\x01" "B", Refused}, {"A\x1f", Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShapeComponent(c.component, ComponentSource::Typed), c.shaped) << '"' << c.component << '"';
  }
}

// A typed component may be a pattern, so "*" and "?" pass there. In a host name they are ordinary
// characters that DOS could not address, so such a file gets no name.
TEST(ShapeComponentTest, HostNamesNeverHoldWildcardsOrBackslashes) {
  for (const char* name : {"A*B", "A?B", "A\\B"}) {
    EXPECT_EQ(ShapeComponent(name, ComponentSource::Host), Refused) << name;
  }
  EXPECT_EQ(ShapeComponent("A*B", ComponentSource::Typed), "A*B");
}

// The alias is the host name in upper case, put through the shaping rules: "binkley.logfile"
// becomes "BINKLEY.LOG".
TEST(AliasOfTest, GivesEachHostNameItsAliasOrNone) {
  struct Case {
    const char* hostName;
    std::optional<std::string> alias;
  } cases[] = {
      {"kestro.cfg", "KESTRO.CFG"}, {"Kestro.Cfg", "KESTRO.CFG"},  {"abcdefghij", "ABCDEFGH.IJ"},
      {"binkley.logfile", "BINKLEY.LOG"}, {"12.msg", "12.MSG"},  {"log.spm", "LOG.SPM"},
      {"\x84rger.txt", "\x84RGER.TXT"},  // only a-z change case
      {".profile", Refused}, {"a+b", Refused}, {"binkd.log.1", Refused}, {".kestro-1-2", Refused},
  };
  for (const Case& c : cases) EXPECT_EQ(AliasOf(c.hostName), c.alias) << c.hostName;
  // DosFormOf changes the case and refuses nothing here: the "+" that leaves "a+b" without an
  // alias is kept.
  EXPECT_EQ(DosFormOf("my+node"), "MY+NODE");
  EXPECT_EQ(DosFormOf("fidonet"), "FIDONET");
}

// Name and pattern are compared as eight cells and three, padded with blanks. "?" also matches a
// blank, so "A?.TXT" takes "A.TXT", but "ABC.TXT" fails on its third cell. "*" fills the rest of
// its part and whatever follows it there is ignored, so "A*B.TXT" matches "AXC.TXT". A lone "*"
// leaves the extension blank and misses "READ.ME".
TEST(MatchesPatternTest, MatchesCellByCellAsDosDoes) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"12.MSG", "*.MSG", true},       {"12.MSG", "*.*", true},        {"README", "*", true},
      {"READ.ME", "*", false},         {"A.TXT", "A?.TXT", true},      {"AB.TXT", "A?.TXT", true},
      {"ABC.TXT", "A?.TXT", false},    {"AXB.TXT", "A*B.TXT", true},   {"AXC.TXT", "A*B.TXT", true},
      {"LOG.SPM", "LOG.SPM", true},    {"LOG.SPX", "LOG.SPM", false},  {"LOG", "LOG.???", true},
      {"KESTRO.LOG", "KESTRO.*", true}, {"KESTRO", "KESTRO.*", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
  }
}

// The drive is dropped, and "/" separates as "\" does. An empty last component is kept, as it
// tells a path that ends in a separator from one that names a file.
TEST(SplitPreparedPathTest, PassesOverEmptyComponentsButTheLast) {
  PathComponents split = SplitPreparedPath("C:\\NODE\\\\NETMAIL\\");
  EXPECT_EQ(split.directories, (std::vector<std::string_view>{"NODE", "NETMAIL"}));
  EXPECT_EQ(split.last, "");
  split = SplitPreparedPath("C:\\NODE/LOG.SPM");
  EXPECT_EQ(split.directories, (std::vector<std::string_view>{"NODE"}));
  EXPECT_EQ(split.last, "LOG.SPM");
  // For host paths the empty components go at both ends as well, so the trailing "/" leaves no
  // trace.
  EXPECT_EQ(HostComponents("/var//spool/ftn/"), (std::vector<std::string>{"var", "spool", "ftn"}));
}

}  // namespace
}  // namespace kestro::platform
