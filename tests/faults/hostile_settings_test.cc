// SPDX-License-Identifier: GPL-2.0-or-later
// A settings file made to hurt: whatever it holds or is, a run says what is
// wrong in one line on standard error, with the file (and line), ends with
// status 2 and leaves the node directory exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e/node_fixture.h"
#include "faults/fault_run.h"

namespace kestro::faults {
namespace {

using e2e::NodeDir;

struct HostileCase {
  const char* name;
  // Makes the settings file; returns why the case cannot run here, or "".
  std::function<std::string(const NodeDir&)> make;
  std::vector<std::string> arguments;
  std::string error;  // standard error after "kestro: <node>/"
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

const HostileCase HostileCases[] = {
    {"an overlong line", [](const NodeDir& n) { n.Write("kestro.conf", "own-net " + std::string(100000, '1') + "\n"); return ""; },
     {}, "kestro.conf, line 1: the line is longer than 1024 bytes\n"},
    {"binary bytes",
     [](const NodeDir& n) {
       n.Write("kestro.conf", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
       return "";
     },
     {}, "kestro.conf, line 1: the line holds the control byte ^?; kestro.conf is a text file\n"},
    {"an escape sequence in an unknown keyword",
     [](const NodeDir& n) { n.Write("kestro.conf", "\n\nkl\xc3\xbc" "dge\x1b]0;owned\x07 yes\n"); return ""; },
     {}, "kestro.conf, line 3: the line holds the control byte ^[; kestro.conf is a text file\n"},
    {"an unknown keyword", [](const NodeDir& n) { n.Write("kestro.conf", "own-net 21:\nexec rm -rf /\n"); return ""; },
     {}, "kestro.conf, line 2: unknown keyword \"exec\"; kestro.conf(5) lists the keywords\n"},
    {"a directory as --config", [](const NodeDir& n) { n.MakeDirectory("conf.d"); return ""; }, {"--config", "conf.d"},
     "conf.d: cannot be read (Path/File access error): it is a directory, a FIFO or a device, a symbolic link of "
     "another user, or not readable\n"},
    {"a FIFO as kestro.conf",
     [](const NodeDir& n) { return mkfifo(n.PathOf("kestro.conf").c_str(), 0600) == 0 ? "" : "mkfifo refused"; }, {},
     "kestro.conf: cannot be read (Path/File access error): it is a directory, a FIFO or a device, a symbolic link "
     "of another user, or not readable\n"},
    {"a missing --config", [](const NodeDir&) { return ""; }, {"--config", "none.conf"}, "none.conf: does not exist\n"},
    // The mailer's account, which may write the node directory, links the
    // settings to a file of its own making.
    {"a link of another user",
     [](const NodeDir& n) {
       std::optional<HostUser> nobody = UnprivilegedUser();
       if (!nobody) return std::string("needs root to give a link to another user");
       n.Write("planted", "own-net 1:\nown-net 2:\n");
       std::filesystem::create_symlink(n.PathOf("planted"), n.PathOf("kestro.conf"));
       GiveTo(n.PathOf("kestro.conf"), *nobody);
       return std::string();
     },
     {},
     "kestro.conf: cannot be read (Path/File access error): it is a directory, a FIFO or a device, a symbolic link "
     "of another user, or not readable\n"},
};

class HostileSettingsTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileSettingsTest, OneLineExitTwoAndNothingTouched) {
  const HostileCase& c = GetParam();
  NodeDir node;
  node.Write("KESTRO.CFG", e2e::CrLf({"NETMAIL", "2", "250", "101", "FILES", "Desk", "2:250/", "YES", ""}));
  node.MakeDirectory("NETMAIL");
  node.Write("logfile.cfg", e2e::CrLf({"MAILER.LOG"}));
  node.Write("MAILER.LOG", e2e::CrLf(e2e::Session("First Sysop", "1:105/42")));
  node.Write("MESSAGE.TXT", e2e::CrLf({"Hello."}));
  if (std::string why = c.make(node); !why.empty()) GTEST_SKIP() << why;
  std::string before = e2e::Snapshot(node.path());
  e2e::RunResult run = e2e::RunBuiltKestro(node, c.arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, "kestro: " + node.path() + "/" + c.error);
  EXPECT_EQ(e2e::Snapshot(node.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileSettingsTest, ::testing::ValuesIn(HostileCases));

}  // namespace
}  // namespace kestro::faults
