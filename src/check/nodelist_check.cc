// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/nodelist_check.h"

#include <string>

#include "nodelist/nodelists.h"

namespace kestro {
namespace {

// Reports on the nodelists the settings name. CheckNodelists splits them into lists that were
// taken and lists that cannot be used; the latter give a problem at once. A taken list gets a note
// that sums it up, a problem when it is too old, and then notes on its unreadable lines. The two
// text helpers word the zones and the age for that summary.
Text ZonesText(const std::vector<uint16_t>& zones) {
  Text text = zones.size() == 1 ? "zone " : "zones ";
  for (size_t i = 0; i < zones.size(); ++i) text += (i > 0 ? ", " : "") + std::to_string(zones[i]);
  return text;
}

Text DayText(const nodelist::TakenList& list, int age) {
  // Day number 0 stands for a list without one, so no age is given for it.
  if (list.DayNumber() == 0) return "no day number";
  return "day " + std::to_string(list.DayNumber()) + ", " + CountOf(age, "day") + " old";
}

void CheckUnreadableLines(CheckRun& run, const Text& place, const nodelist::NodelistIndex& index) {
  for (const nodelist::UnreadableLine& line : index.UnreadableLines()) {
    run.Note(place + ", line " + std::to_string(line.number),
             "cannot be read (" + Text(line.problem) + "): the line is skipped, and a system only it lists counts "
             "as unlisted");
  }
  // The index may count more unreadable lines than it keeps: with 120 counted and 100 kept, 20 are
  // summed up in one note. The subtraction is unsigned, so the count must not be below the number
  // kept.
  size_t more = index.UnreadableCount() - index.UnreadableLines().size();
  if (more > 0) run.Note(place, "and " + CountOf(static_cast<int64_t>(more), "more line") + " that cannot be read");
}

void CheckTakenList(CheckRun& run, const nodelist::TakenList& list, nodelist::ListDay today) {
  Text place = ShownHostPath(run, list.file.path);
  int age = nodelist::AgeInDays(list.DayNumber(), today);
  // No value means there is no verdict on the checksum; only a definite mismatch is added to the
  // sentence.
  std::optional<bool> checksum = list.index.ChecksumMatches();
  Text sentence = "the nodelist taken for " + Quoted(list.setting.path) + ": " + DayText(list, age) + ", " +
                  CountOf(static_cast<int64_t>(list.index.SystemCount()), "system") + " in " +
                  ZonesText(list.index.Zones());
  if (checksum && !*checksum) sentence += "; its checksum is not the one its first line names: it was changed or damaged";
  run.Note(place, sentence);
  // The limit itself still passes: 14 days give no finding, 15 do. A list without a day number is
  // never called old.
  if (list.DayNumber() != 0 && age > MaxListAgeDays) {
    run.Problem(place, "is " + CountOf(age, "day") + " old: a node it marks Down may be up again and a new node "
                "counts as unlisted; fetch the network's current list");
  }
  CheckUnreadableLines(run, place, list.index);
}

}  // namespace

void CheckNodelists(CheckRun& run, const nodelist::Nodelists* lists) {
  if (lists == nullptr) return;
  for (const nodelist::TakenList& list : lists->Lists()) {
    if (list.taken()) {
      CheckTakenList(run, list, lists->Today());
      continue;
    }
    // A list that failed before a file was chosen has no file path, so the path from the settings
    // names it instead.
    run.Problem(ShownHostPath(run, list.file.path.empty() ? list.setting.path : list.file.path),
                "the nodelist named in the settings cannot be used (" + list.problem +
                    "), so requests from its zones are answered as if no list named them; correct the nodelist line "
                    "or fetch the list");
  }
}

}  // namespace kestro
