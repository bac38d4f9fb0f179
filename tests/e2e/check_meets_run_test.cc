// SPDX-License-Identifier: GPL-2.0-or-later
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
#include <sstream>
#include <utility>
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

// "FILE, line N" as a place: the file and the line, or the whole text and 0.
std::pair<std::string, int> PlaceOf(const std::string& place) {
  size_t comma = place.rfind(", line ");
  if (comma == std::string::npos) return {place, 0};
  return {place.substr(0, comma), std::stoi(place.substr(comma + 7))};
}

// The run's stop in the scan (its failure address in the scan's segment),
// from the failure line and the explanation on standard error.
std::optional<Stop> ScanStopOfRun(const RunResult& run) {
  constexpr std::string_view InTheScan = " in module KESTRO   at address CDCC:";
  size_t at = run.output.find(InTheScan);
  if (run.status != ExitFailure || at == std::string::npos) return std::nullopt;
  size_t start = run.output.rfind("\r\n", at) + 2;
  std::string message = run.output.substr(start, at - start);
  constexpr std::string_view Kestro = "kestro: ";
  size_t placeEnd = run.errors.find(": ", Kestro.size());
  if (!run.errors.starts_with(Kestro) || placeEnd == std::string::npos) return Stop{"(nothing named)", 0, message};
  auto [file, line] = PlaceOf(run.errors.substr(Kestro.size(), placeEnd - Kestro.size()));
  return Stop{Upper(file), line, message};
}

// The check's first finding in the log list or the logs that ends a run's
// scan: a stop ("so every run stops there with ..."), or a missing log,
// after which a run reads no log (nothing, then). A listed name that a run
// refuses is named by the run as it stands, without a line.
std::optional<Stop> FirstScanStopOfCheck(const RunResult& check) {
  constexpr std::string_view StopsThere = "so every run stops there with \"";
  std::istringstream lines(check.output);
  for (std::string line; std::getline(lines, line);) {
    size_t placeEnd = line.find(": ");
    if (placeEnd == std::string::npos) continue;
    std::string place = line.substr(0, placeEnd);
    std::string sentence = line.substr(placeEnd + 2);
    bool inTheList = place.starts_with("logfile.cfg, line ");
    if (inTheList && sentence.starts_with("the log ") && sentence.find(" is not found") != std::string::npos) {
      return std::nullopt;
    }
    size_t stops = sentence.find(StopsThere);
    if (stops == std::string::npos || place.starts_with("KESTRO.CFG")) continue;
    size_t messageStart = stops + StopsThere.size();
    std::string message = sentence.substr(messageStart, sentence.find('"', messageStart) - messageStart);
    size_t quoteEnd = sentence.find('"', 1);
    bool refused = inTheList && sentence.starts_with('"') && quoteEnd != std::string::npos &&
                   (sentence.compare(quoteEnd + 1, 11, " is no name") == 0 ||
                    sentence.compare(quoteEnd + 1, 14, " names a drive") == 0);
    if (refused) return Stop{Upper(sentence.substr(1, quoteEnd - 1)), 0, message};
    auto [file, number] = PlaceOf(place);
    return Stop{Upper(file), number, message};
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
