#include "check/configuration_check.h"

#include "config/configuration.h"
#include "platform/dos_messages.h"
#include "runtime/number.h"

namespace kestro {
namespace {

bool IsPlainNumber(std::string_view text) {
  Text trimmed = TrimBoth(text);
  if (trimmed.empty()) return false;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Text LinePlace(const NodeFile& file, int line) { return file.shown + ", line " + std::to_string(line); }

// A zone, net or node that stops every run, or that a run reads as another
// number than the operator meant.
void CheckOwnAddressPart(CheckRun& run, const NodeFile& file, int line, std::string_view part,
                         std::string_view text) {
  int16_t value = 0;
  std::optional<Failure> stop = FailureOf([&] { value = ToInt16(ParseNumber(text)); });
  Text fix = "; write the " + Text(part) + " in digits";
  if (stop) {
    Text why = stop->message == msg::Overflow ? "is outside -32768 to 32767" : "has a type mark that does not fit it";
    run.Problem(LinePlace(file, line), "the own " + Text(part) + " " + Quoted(text) + " " + why +
                                           ", so every run stops at once with \"" + stop->message + "\"" + fix);
  } else if (!IsPlainNumber(text)) {
    run.Problem(LinePlace(file, line), "the own " + Text(part) + " " + Quoted(text) +
                                           " is not a plain number; a run reads it as " + std::to_string(value) +
                                           " and sends every answer from that " + Text(part) + fix);
  }
}

void CheckOwnNetMatch(CheckRun& run, const NodeFile& file, std::string_view text) {
  if (!TrimBoth(text).empty()) return;
  run.Problem(LinePlace(file, config_line::OwnNetMatch),
              "empty, so every request counts as one from the own net and nothing is ever answered; write the "
              "text that starts the addresses of the own net, such as 2:250/");
}

void CheckSendDirect(CheckRun& run, const NodeFile& file, std::string_view text) {
  Text setting = ToUpper(TrimBoth(text));
  if (setting == "YES" || setting == "NO") return;
  run.Problem(LinePlace(file, config_line::SendDirect),
              Quoted(text) + " is neither YES nor NO; a run takes anything but YES as NO and marks no answer "
                             "for direct delivery; write YES or NO");
}

void CheckLines(CheckRun& run, const NodeFile& file, const std::vector<Text>& lines) {
  struct OwnPart {
    int line;
    std::string_view name;
  };
  for (OwnPart part : {OwnPart{config_line::OwnZone, "zone"}, OwnPart{config_line::OwnNet, "net"},
                       OwnPart{config_line::OwnNode, "node"}}) {
    if (lines.size() >= static_cast<size_t>(part.line)) {
      CheckOwnAddressPart(run, file, part.line, part.name, lines[static_cast<size_t>(part.line - 1)]);
    }
  }
  if (lines.size() >= config_line::OwnNetMatch) CheckOwnNetMatch(run, file, lines[config_line::OwnNetMatch - 1]);
  if (lines.size() >= config_line::SendDirect) CheckSendDirect(run, file, lines[config_line::SendDirect - 1]);
}

}  // namespace

ConfigurationSeen CheckConfiguration(CheckRun& run) {
  std::optional<TextFileSeen> text = CheckTextFile(
      run, ConfigurationName,
      {.missing = "missing, so every run stops at once with \"File not found\"; create it with the nine lines "
                  "kestro(1) describes (examples/node/KESTRO.CFG is one), or run kestro in the node directory "
                  "(-C DIR)",
       .trustedWhen = "every run",
       .lineEnds = "the file reads as one line"});
  if (!text) return {};
  const NodeFile& file = text->file;
  std::vector<Text> lines;
  std::optional<Failure> stop = ReadTextLines(
      run, ConfigurationName, [&](const Text& line, int64_t) { lines.push_back(line); }, ConfigurationLines);
  CheckLineLength(run, file, stop, "every run");
  if (!stop && lines.size() < ConfigurationLines) {
    run.Problem(file.shown, CountOf(static_cast<int64_t>(lines.size()), "line") + ", " +
                                std::to_string(ConfigurationLines) +
                                " are needed, so every run stops at once with \"Input past end of file\"; add "
                                "the missing lines (kestro(1) lists them; line 9 is reserved and may be empty)");
  }
  CheckLines(run, file, lines);
  ConfigurationSeen seen;
  seen.read = !stop && lines.size() == ConfigurationLines;
  // Lines that run into each other say nothing of the settings.
  if (text->ends.loneLineFeeds > 0) return seen;
  if (lines.size() >= config_line::NetmailDir) seen.netmailDir = lines[config_line::NetmailDir - 1];
  if (lines.size() >= config_line::OwnNetMatch) seen.ownNetMatch = lines[config_line::OwnNetMatch - 1];
  return seen;
}

}  // namespace kestro
