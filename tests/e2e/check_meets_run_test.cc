// kestro --check and a run walk the logs with the same rules: on every node
// below (a table of small logs, and every input of the scan fuzz target's
// corpus), the check's first stop in the logs is exactly where the run's
// scan stops with status 255, at the same file and line with the same
// failure, and the check finds none where the run's scan goes through.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <tuple>

#include <gtest/gtest.h>

#include "e2e/node_fixture.h"

namespace kestro::e2e {
namespace {

using Lines = std::vector<std::string>;

// Where a run stops: the file as named and its line, and the failure's
// message. The file is upper-cased: a run names a log as listed, the check
// by its host name.
struct Stop {
  std::string file;
  int line = 0;
  std::string message;
  bool operator==(const Stop&) const = default;
};

std::ostream& operator<<(std::ostream& out, const std::optional<Stop>& stop) {
  if (!stop) return out << "no stop";
  return out << stop->file << ", line " << stop->line << ": \"" << stop->message << "\"";
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The run's stop in the scan (its failure address in the scan's segment),
// from the failure line and the explanation on standard error.
std::optional<Stop> ScanStopOfRun(const RunResult& run) {
  static const std::regex FailureLine("\r\n([^\r\n]*) in module KESTRO   at address CDCC:[0-9A-F]{4}\r\n");
  static const std::regex Explanation("^kestro: (.*), line ([0-9]+): ");
  std::smatch failure, place;
  if (run.status != ExitFailure || !std::regex_search(run.output, failure, FailureLine)) return std::nullopt;
  static const std::regex NameOnly("^kestro: (.*): reading the log list: ");
  if (std::regex_search(run.errors, place, Explanation)) return Stop{Upper(place[1]), std::stoi(place[2]), failure[1]};
  if (std::regex_search(run.errors, place, NameOnly)) return Stop{Upper(place[1]), 0, failure[1]};
  return Stop{"(nothing named)", 0, failure[1]};
}

// The check's first finding in the log list or the logs that ends a run's
// scan: a stop ("so every run stops there with ..."), or a missing log,
// after which a run reads no log (nothing, then). A listed name that a run
// refuses is named by the run as it stands, without a line.
std::optional<Stop> FirstScanStopOfCheck(const RunResult& check) {
  static const std::regex StopFinding("^(.*), line ([0-9]+): .*so every run stops there with \"([^\"]*)\"");
  static const std::regex RefusedName("^logfile\\.cfg, line [0-9]+: \"([^\"]+)\" (is no name|names a drive)");
  static const std::regex MissingLog("^logfile\\.cfg, line [0-9]+: the log .* is not found");
  std::istringstream lines(check.output);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, MissingLog)) return std::nullopt;
    std::smatch stop;
    if (!std::regex_search(line, stop, StopFinding) || line.starts_with("KESTRO.CFG")) continue;
    std::smatch refused;
    if (std::regex_search(line, refused, RefusedName)) return Stop{Upper(refused[1]), 0, stop[3]};
    return Stop{Upper(stop[1]), std::stoi(stop[2]), stop[3]};
  }
  return std::nullopt;
}

class CheckMeetsRunTest : public NodeTest {
 protected:
  void SetUp() override { AnswerText({"Hello."}); }

  // Runs the check and then the run on the node as it stands, and compares.
  void ExpectTheSameStop(const std::string& name) {
    RunResult check = RunBuiltKestro(node, {"--check"});
    RunResult run = RunBuiltKestro(node, {"--quiet", "--silent"});
    std::optional<Stop> ran = ScanStopOfRun(run);
    EXPECT_EQ(FirstScanStopOfCheck(check), ran) << name << "\n--check:\n" << check.output << "run:\n" << run.errors;
  }
};

const std::string LongName(20000, 'A');
const std::string LongDigits(15000, '1');

struct LogCase {
  const char* name;
  Lines logList;
  Lines log;  // MAILER.LOG
};

const LogCase LogCases[] = {
    {"requests that go through", {"MAILER.LOG"},
     Join({Session("First Sysop", "1:105/42"), Session("Own Sysop", "2:250/7")})},
    {"a From line without its comma", {"MAILER.LOG"},
     Join({Session("First Sysop", "1:105/42"), {LogLine("IMFILREQ x"), LogLine("From 1:105/43 no comma")}})},
    {"an entry too long, from the own net", {"MAILER.LOG"},
     Join({Session(LongName, "2:250/" + LongDigits)})},
    {"an entry too long, from outside", {"MAILER.LOG"}, Join({Session(LongName, "1:105/" + LongDigits)})},
    {"a line too long", {"MAILER.LOG"},
     Join({Session("First Sysop", "1:105/42"), {LogLine(std::string(33000, 'x'))}})},
    {"an address dispatch cannot cut", {"MAILER.LOG"}, Join({Session("First Sysop", "1:105-42")})},
    {"a blank line in the list", {"MAILER.LOG", "", "MAILER.LOG"}, Session("First Sysop", "1:105/42")},
    {"a name DOS refuses", {"MAILER.LOG", "MAIL+ER.LOG"}, Session("First Sysop", "1:105/42")},
    {"a missing log before a broken one", {"GONE.LOG", "MAILER.LOG"},
     {LogLine("IMFILREQ x"), LogLine("From 1:105/43 no comma")}},
    {"a request whose From line never comes", {"MAILER.LOG"},
     Join({Session("First Sysop", "1:105/42"), {LogLine("IMFILREQ x")}})},
};

TEST_F(CheckMeetsRunTest, TheCheckStopsWhereTheRunsScanStops) {
  Configure();
  for (const LogCase& c : LogCases) {
    node.Remove("KESTRO.LOG");
    node.Remove("KESTRO.MSG");
    node.Remove("log.spm");
    node.Write("logfile.cfg", CrLf(c.logList));
    node.Write("MAILER.LOG", CrLf(c.log));
    ExpectTheSameStop(c.name);
  }
}

// A fuzz input of the scan: the log list, then up to three logs (log1.txt ..
// log3.txt), then the own-net match, split at fuzz/fuzz_support.h's
// separator.
std::vector<std::string> Parts(const std::string& input) {
  constexpr std::string_view Separator = "\n~~~~\n";
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = input.find(Separator, start)) != std::string::npos; start = end + Separator.size()) {
    parts.push_back(input.substr(start, end - start));
  }
  parts.push_back(input.substr(start));
  return parts;
}

TEST_F(CheckMeetsRunTest, TheCheckStopsWhereTheRunsScanStopsOnTheScanCorpus) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRO_SCAN_CORPUS)) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const std::filesystem::path& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    std::vector<std::string> parts = Parts(std::string(std::istreambuf_iterator<char>(in), {}));
    NodeSettings settings;
    if (parts.size() > 4) settings.ownNetMatch = parts[4];
    for (const char* file : {"KESTRO.LOG", "KESTRO.MSG", "log.spm", "log1.txt", "log2.txt", "log3.txt"}) {
      node.Remove(file);
    }
    Configure(settings);
    node.Write("logfile.cfg", parts[0]);
    for (size_t i = 1; i < parts.size() && i <= 3; ++i) node.Write("log" + std::to_string(i) + ".txt", parts[i]);
    ExpectTheSameStop(input.filename().string());
  }
}

}  // namespace
}  // namespace kestro::e2e
