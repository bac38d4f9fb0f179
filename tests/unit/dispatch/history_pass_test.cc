// SPDX-License-Identifier: GPL-2.0-or-later
// The history lookup of dispatch reads the history once for a batch of
// entries and then reads on through what the run appends; for every entry it
// must answer as reading the whole history afresh for that entry does, and
// stop the run where that reading stops it. Checked on generated histories
// against that reading, each entry appended after its lookup as dispatch
// does.
#include "dispatch/history_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dosfs/file_table.h"
#include "helpers/temporary_directory.h"
#include "platform/posix_file_system.h"
#include "runtime/failure.h"
#include "runtime/text.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

using testing::TemporaryDirectory;

// The lookup as it was first built, the reference: the history opened and
// read line by line for every entry, up to the first line that, trimmed and
// upper-cased, is the entry.
bool FoundByReadingAfresh(FileTable& files, std::string_view entry) {
  int history = files.FreeFileNumber();
  files.OpenFile(HistoryLookupName, FileMode::ReadText, history);
  bool found = false;
  while (!found && !files.AtEndOfFile(history)) {
    found = TextEquals(ToUpper(TrimBoth(files.ReadLine(history))), entry);
  }
  files.CloseFile(history);
  return found;
}

// What a dispatch of the entries did to the history: each lookup's answer,
// the failure that stopped it (empty when none did), the history at the end.
struct Outcome {
  std::vector<bool> found;
  std::string stop;
  std::string history;
};

template <typename Lookup>
Outcome Dispatch(TemporaryDirectory& dir, const std::string& history, const std::vector<Text>& entries,
                 Lookup lookup) {
  dir.Write("log.spm", history);
  platform::PosixFileSystem fs(dir.path());
  FileTable files(fs);
  Outcome outcome;
  try {
    for (size_t i = 0; i < entries.size(); ++i) {
      outcome.found.push_back(lookup(files, i));
      AppendLine(files, HistoryName, entries[i]);
    }
  } catch (const Failure& failure) {
    outcome.stop = failure.message;
  }
  outcome.history = dir.Read("log.spm");
  return outcome;
}

// Dispatch with the one-pass lookup, taking batches of `batch` entries from
// the entry on that the last batch did not hold, as DispatchPending does.
Outcome DispatchInBatches(TemporaryDirectory& dir, const std::string& history, const std::vector<Text>& entries,
                          size_t batch) {
  std::optional<HistoryPass> lookup;
  return Dispatch(dir, history, entries, [&](FileTable& files, size_t i) {
    if (!lookup) lookup.emplace(files);
    if (!lookup->LooksFor(entries[i])) {
      size_t end = std::min(entries.size(), i + batch);
      lookup->LookFor(std::vector<Text>(entries.begin() + static_cast<long>(i), entries.begin() + static_cast<long>(end)));
    }
    return lookup->Found(entries[i]);
  });
}

// The entries of the generated pending lists, as dispatch reads them back:
// trimmed and upper-cased.
const std::vector<Text> Systems = {
    "2:5020/12  |JOHN SMITH   |", "2:5020/12  |J\x9aRGEN   |", "1:234/567.8  |ANNA   |", "3:640/1  |   |",
    "2:5020/120  |JOHN SMITH   |", "",
};

// A history line for an entry, written as another program or an operator
// might have written it: lower case, spaces around, a NUL inside (dropped
// on reading), a tab (no space), an LF after it (kept in the line).
std::string Variant(std::mt19937& random, const std::string& entry) {
  std::string lower = entry;
  for (char& byte : lower) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
    if (byte == '\x9a') byte = '\x81';
  }
  switch (random() % 7) {
    case 0: return lower;
    case 1: return "  " + entry + "   ";
    case 2: return entry.empty() ? entry : entry.substr(0, 3) + std::string(1, '\0') + entry.substr(3);
    case 3: return "\t" + entry;
    case 4: return entry + "\n";
    default: return entry;
  }
}

// Line ends as a history may hold them: mostly CR LF, now and then a lone
// CR, LF CR (which stays inside the line), CR CR LF.
std::string LineEnd(std::mt19937& random) {
  switch (random() % 12) {
    case 0: return "\r";
    case 1: return "\n\r";
    case 2: return "\r\r\n";
    default: return "\r\n";
  }
}

std::string GeneratedHistory(std::mt19937& random) {
  std::string history;
  size_t lines = random() % 40;
  for (size_t i = 0; i < lines; ++i) {
    switch (random() % 6) {
      case 0: history += "1:" + std::to_string(random() % 1000) + "/1  |SOMEONE ELSE   |"; break;
      case 1: history += "Log file Started 03-07-1996, at 10:04:59"; break;
      case 2: history += std::string(random() % 3, ' '); break;
      default: history += Variant(random, Systems[random() % Systems.size()]); break;
    }
    history += LineEnd(random);
  }
  // A line too long to be read, now and then.
  if (random() % 10 == 0) {
    history.insert(random() % (history.size() + 1), std::string(MaxLineLength + 1 + random() % 3, 'x') + "\r\n");
  }
  // End-of-text markers: inside a line or at its start, in the last 128
  // bytes (the first append replaces it) or before them (every append
  // stays hidden behind it).
  for (int marker = random() % 3; marker > 0; --marker) {
    size_t at = random() % 2 == 0 ? history.size() - std::min<size_t>(history.size(), random() % 128)
                                  : random() % (history.size() + 1);
    history.insert(at, 1, '\x1a');
  }
  // A last line without its line end, or with only its CR.
  if (random() % 4 == 0) history += Variant(random, Systems[random() % Systems.size()]);
  if (random() % 8 == 0) history += "\r";
  return history;
}

std::vector<Text> GeneratedPending(std::mt19937& random) {
  std::vector<Text> entries;
  size_t count = 1 + random() % 12;
  for (size_t i = 0; i < count; ++i) {
    entries.push_back(random() % 6 == 0 ? "9:999/" + std::to_string(i) + "  |NOBODY   |"
                                        : Systems[random() % Systems.size()]);
  }
  return entries;
}

std::string Shown(const std::string& bytes) {
  std::string shown;
  for (unsigned char byte : bytes.substr(0, 300)) {
    if (byte >= 32 && byte < 127) {
      shown += static_cast<char>(byte);
    } else {
      shown.append("<").append(std::to_string(byte)).append(">");
    }
  }
  return shown;
}

TEST(HistoryPassTest, AnswersAsReadingAfreshForEveryEntry) {
  TemporaryDirectory dir;
  std::mt19937 random(26);
  int stops = 0, foundSome = 0;
  for (int round = 0; round < 600; ++round) {
    std::string history = GeneratedHistory(random);
    std::vector<Text> entries = GeneratedPending(random);
    Outcome expected = Dispatch(dir, history, entries, [&](FileTable& files, size_t i) {
      return FoundByReadingAfresh(files, entries[i]);
    });
    for (size_t batch : {entries.size(), size_t{1}, size_t{3}}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << ", batches of " << batch << ", history "
                                        << Shown(history));
      Outcome outcome = DispatchInBatches(dir, history, entries, batch);
      EXPECT_EQ(outcome.found, expected.found);
      EXPECT_EQ(outcome.stop, expected.stop);
      EXPECT_EQ(outcome.history, expected.history);
    }
    stops += !expected.stop.empty();
    foundSome += std::count(expected.found.begin(), expected.found.end(), true) > 0;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(stops, 10) << "histories with a line too long to read";
  EXPECT_GT(foundSome, 300) << "histories that hold entries looked for";
}

// A history too large to be read for every entry, and entries found in it
// at its start, at its end and only in lines the run itself appends.
TEST(HistoryPassTest, ReadsALargeHistoryOnceAndFollowsTheAppends) {
  TemporaryDirectory dir;
  std::string history;
  for (int i = 0; i < 200'000; ++i) history += "1:" + std::to_string(100 + i % 900) + "/" + std::to_string(i) + "  |SOMEONE ELSE   |\r\n";
  history = "2:5020/12  |john smith   |\r\n" + history + "3:640/1  |   |";
  std::vector<Text> entries = {"2:5020/12  |JOHN SMITH   |", "9:9/9  |NEW   |", "3:640/1  |   |",
                               "9:9/9  |NEW   |", "1:100/0  |SOMEONE ELSE   |", "8:8/8  |OTHER   |"};
  Outcome outcome = DispatchInBatches(dir, history, entries, entries.size());
  // The first append lengthens the last line, which has no line end: by the
  // third entry it is "3:640/1  |   |2:5020/12  |JOHN SMITH   |" and no
  // longer that entry. The second entry's own append finds the fourth.
  EXPECT_EQ(outcome.found, (std::vector<bool>{true, false, false, true, true, false}));
  EXPECT_EQ(outcome.stop, "");
  Outcome expected = Dispatch(dir, history, entries, [&](FileTable& files, size_t i) {
    return FoundByReadingAfresh(files, entries[i]);
  });
  EXPECT_EQ(outcome.found, expected.found);
  EXPECT_EQ(outcome.history, expected.history);
}

}  // namespace
}  // namespace kestro
