// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/convert/handed_record.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "mailerlogs/diagnostics.h"
#include "runtime/text.h"
#include "workfiles/pending_entry.h"

namespace kestro::convert {
namespace {

constexpr std::string_view Heading = "# kestro-convert --once: the sessions handed over to KESTRO\n";
constexpr std::string_view DoneWord = "done ";
constexpr std::string_view HandedWord = "handed ";
// Where the request lines hold the operator's name and the address.
constexpr int16_t SysopNameColumn = 20;
constexpr int16_t AddressColumn = 18;

// The whole input `path`, or nothing when it cannot be opened or read.
std::optional<std::string> ReadAll(platform::StreamFiles& files, const std::string& path) {
  platform::StreamHandle input = -1;
  if (!files.OpenInput(path, input).ok()) return std::nullopt;
  std::string bytes;
  char chunk[64 * 1024];
  size_t count = 1;
  platform::StreamStatus status;
  while (status.ok() && count > 0) {
    status = files.Read(input, chunk, sizeof chunk, count);
    if (status.ok()) bytes.append(chunk, count);
  }
  files.CloseInput(input);
  return status.ok() ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
}

// The line that dispatch appends to the history for the request of these
// request lines: its pending entry (the address up to the comma of the From
// line, the operator's name of the SysOp line), trimmed and upper-cased.
Text HistoryLineOf(std::string_view requestLines) {
  size_t firstEnd = requestLines.find("\r\n");
  size_t fromStart = requestLines.rfind("\r\n", requestLines.size() - 3) + 2;
  std::string_view sysopLine = requestLines.substr(0, firstEnd);
  std::string_view fromLine = requestLines.substr(fromStart, requestLines.size() - 2 - fromStart);
  Text name = TrimBoth(MidText(sysopLine, SysopNameColumn));
  Text address = TextUntil(fromLine, AddressColumn, ',');
  return EntryAsRead(ComposeEntry(address, name));
}

bool Finished(const std::string& requestLines, const RecordedSession& recorded, const HistoryTail& history) {
  auto found = history.lastOffsets.find(HistoryLineOf(requestLines));
  return found != history.lastOffsets.end() && found->second >= recorded.historyOffset;
}

}  // namespace

HandedRecord ReadHandedRecord(platform::StreamFiles& files, const std::string& path) {
  HandedRecord record;
  std::optional<std::string> text = ReadAll(files, path);
  if (!text) return record;
  std::string_view rest = *text;
  for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    std::string_view line = rest.substr(0, end);
    if (line.starts_with(DoneWord)) {
      record[std::string(line.substr(DoneWord.size()))] = {true, 0};
      continue;
    }
    if (!line.starts_with(HandedWord)) continue;
    line.remove_prefix(HandedWord.size());
    uint64_t offset = 0;
    auto [after, error] = std::from_chars(line.data(), line.data() + line.size(), offset);
    if (error != std::errc() || after == line.data() + line.size() || *after != ' ') continue;
    record[std::string(line.substr(static_cast<size_t>(after + 1 - line.data())))] = {false, offset};
  }
  return record;
}

HistoryTail ReadHistoryTail(platform::StreamFiles& files, const std::string& directory, uint64_t from) {
  HistoryTail tail;
  std::optional<std::string> bytes = ReadAll(files, directory + "/log.spm");
  if (!bytes) bytes = ReadAll(files, directory + "/LOG.SPM");
  if (!bytes) return tail;
  tail.size = bytes->size();
  // A line is one that starts at or after `from`, after a CR LF (or at the
  // very start).
  for (size_t at = 0; at < bytes->size();) {
    size_t end = bytes->find("\r\n", at);
    if (end == std::string::npos) break;  // a last line without CR LF is not yet a whole line
    if (at >= from) tail.lastOffsets[bytes->substr(at, end - at)] = at;
    at = end + 2;
  }
  return tail;
}

uint64_t FirstWaitingOffset(const HandedRecord& record) {
  uint64_t first = UINT64_MAX;
  for (const auto& [key, recorded] : record) {
    if (!recorded.done) first = std::min(first, recorded.historyOffset);
  }
  return first;
}

HandOver Decide(const EndedRequests& requests, const HandedRecord& previous, const HistoryTail& history) {
  HandOver handOver;
  for (const std::string& lines : requests) {
    std::string key = Printable(lines);
    auto recorded = previous.find(key);
    RecordedSession now{false, history.size};
    if (recorded != previous.end()) {
      now = recorded->second;
      if (!now.done && Finished(lines, now, history)) now.done = true;
    }
    if (!now.done) handOver.output += lines;
    handOver.record[key] = now;
  }
  return handOver;
}

std::string RecordText(const HandedRecord& record) {
  std::vector<std::string> lines;
  for (const auto& [key, recorded] : record) {
    lines.push_back(recorded.done ? std::string(DoneWord) + key
                                  : std::string(HandedWord) + std::to_string(recorded.historyOffset) + " " + key);
  }
  std::sort(lines.begin(), lines.end());
  std::string text(Heading);
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace kestro::convert
