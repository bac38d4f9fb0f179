// SPDX-License-Identifier: GPL-2.0-or-later
// Dispatch, in process, over an arbitrary pending list, with an arbitrary
// history and answer text when the input gives them, into an empty netmail
// directory.
//
// Input: KESTRO.LOG, then optionally LOG.SPM and MESSAGE.TXT, separated by
// fuzz::Separator. Without a history part the history holds its start line;
// without an answer part the answer is two fixed lines.
//
// Besides the failure property and the fence around the node directory:
// every stored message is complete (header, control lines for the node
// answered, the whole answer text); no temporary file is left behind; the
// history keeps what it held and gains whole lines; at most one message
// (the one whose history line the stop prevented) is not in the history;
// no file is left open after an ordinary end.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/dispatch.h"
#include "console/screen.h"
#include "console/tone_player.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "fido/stored_message.h"
#include "fuzz/fuzz_support.h"
#include "helpers/fake_devices.h"

namespace {

using namespace kestro;

constexpr std::string_view StartLine = "Log file Started 03-05-1996, at 14:07:33\r\n";
constexpr std::string_view FixedAnswer = "Your request was received.\r\nThis node answers requests once.\r\n";
constexpr std::string_view OriginText = " 2:250/101\r";

const DispatchSettings AnswerSettings = {"NETMAIL", "FILES.ZIP", "Node 2:250/101 File Desk", "YES", 2, 250, 101};

struct NodeFiles {
  std::string_view pending;
  std::string_view history = StartLine;
  std::string_view answer = FixedAnswer;
};

NodeFiles WriteNode(const fuzz::Sandbox& sandbox, const std::vector<std::string_view>& parts) {
  NodeFiles node{parts[0]};
  if (parts.size() > 1) node.history = parts[1];
  if (parts.size() > 2) node.answer = parts[2];
  fuzz::Sandbox::WriteHostFile(sandbox.PathOf("kestro.log"), node.pending);
  fuzz::Sandbox::WriteHostFile(sandbox.PathOf("log.spm"), node.history);
  fuzz::Sandbox::WriteHostFile(sandbox.PathOf("message.txt"), node.answer);
  std::filesystem::create_directory(sandbox.PathOf("netmail"));
  return node;
}

// The answer text as dispatch builds it: every line with CR LF; nothing when
// it is too long to be one text (then no message can have been written).
std::string ExpectedBody(platform::FileSystem& host) {
  FileTable files(host);
  std::string body;
  std::string_view stop = fuzz::StopMessageOf([&] {
    int number = files.FreeFileNumber();
    files.OpenFile("MESSAGE.TXT", FileMode::ReadText, number);
    while (!files.AtEndOfFile(number)) body = ConcatText(ConcatText(body, files.ReadLine(number)), "\r\n");
  });
  return stop.empty() ? body : std::string();
}

bool IsNumber(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "\x01INTL z:n/f 2:250/101\r\x01FLAGS DIR\r", perhaps "\x01TOPT p\r" after.
bool AreControlLines(std::string_view lines) {
  constexpr std::string_view Intl = "\x01INTL ";
  constexpr std::string_view Flags = "\x01" "FLAGS DIR\r";
  constexpr std::string_view Topt = "\x01TOPT ";
  if (!lines.starts_with(Intl)) return false;
  lines.remove_prefix(Intl.size());
  size_t colon = lines.find(':'), slash = lines.find('/'), origin = lines.find(OriginText);
  if (colon == std::string_view::npos || slash == std::string_view::npos || origin == std::string_view::npos ||
      !(colon < slash && slash < origin)) {
    return false;
  }
  if (!IsNumber(lines.substr(0, colon)) || !IsNumber(lines.substr(colon + 1, slash - colon - 1)) ||
      !IsNumber(lines.substr(slash + 1, origin - slash - 1))) {
    return false;
  }
  lines.remove_prefix(origin + OriginText.size());
  if (!lines.starts_with(Flags)) return false;
  lines.remove_prefix(Flags.size());
  if (lines.empty()) return true;
  return lines.starts_with(Topt) && lines.ends_with('\r') &&
         IsNumber(lines.substr(Topt.size(), lines.size() - Topt.size() - 1));
}

// Returns how many stored messages there are.
size_t CheckNetmail(const fuzz::Sandbox& sandbox, const std::string& body) {
  size_t messages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.PathOf("netmail"))) {
    std::string name = entry.path().filename().string();
    fuzz::Require(!name.starts_with('.'), "a temporary file left in the netmail directory:", name);
    fuzz::Require(name.ends_with(".msg"), "a stray file in the netmail directory:", name);
    std::string bytes = fuzz::Sandbox::ReadHostFile(entry.path().string());
    fuzz::Require(bytes.size() >= StoredHeaderSize + body.size() && bytes.ends_with(body),
                  "an incomplete stored message:", name);
    std::string_view lines = std::string_view(bytes).substr(StoredHeaderSize, bytes.size() - StoredHeaderSize - body.size());
    fuzz::Require(AreControlLines(lines), "a stored message with broken control lines:", name);
    ++messages;
  }
  return messages;
}

void CheckNodeDirectory(const fuzz::Sandbox& sandbox) {
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.node())) {
    std::string name = entry.path().filename().string();
    fuzz::Require(!name.starts_with('.'), "a temporary file left in the node directory:", name);
  }
}

// Returns how many lines the history gained, when that can be told.
std::optional<size_t> CheckHistory(const fuzz::Sandbox& sandbox, std::string_view before) {
  std::string after = fuzz::Sandbox::ReadHostFile(sandbox.PathOf("log.spm"));
  // A history that holds the end-of-text marker is written over from the
  // marker on; one whose last line has no CR LF has that line continued.
  bool plain = before.find(static_cast<char>(EndOfTextMarker)) == std::string_view::npos &&
               (before.empty() || before.ends_with("\r\n"));
  if (!plain) return std::nullopt;
  fuzz::Require(std::string_view(after).starts_with(before), "the history lost what it held");
  return fuzz::WholeLines(std::string_view(after).substr(before.size()), "the history").size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Sandbox sandbox;
  NodeFiles node = WriteNode(sandbox, fuzz::Parts(data, size));
  {
    fuzz::RunRig rig(sandbox);
    auto& [host, files, lookup, speaker, steps, tones, terminal, screen] = rig;
    testing::FixedWallClock clock({1996, 3, 5, 14, 7, 33, 0});
    DispatchServices services{files, lookup, screen, clock};
    std::string_view stop = fuzz::StopMessageOf([&] { DispatchPending(services, AnswerSettings); });
    if (stop.empty()) fuzz::Require(files.FreeFileNumber() == 1, "dispatch left a file open");
    files.CloseAllFiles();
    tones.Stop();

    std::string body = ExpectedBody(host);
    size_t messages = CheckNetmail(sandbox, body);
    CheckNodeDirectory(sandbox);
    std::optional<size_t> added = CheckHistory(sandbox, node.history);
    if (added) fuzz::Require(messages <= *added + 1, "stored messages that the history does not know");
  }
  sandbox.CheckTree();
  sandbox.Clear();
  return 0;
}
