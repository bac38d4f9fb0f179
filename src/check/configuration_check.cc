// SPDX-License-Identifier: GPL-2.0-or-later
#include "check/configuration_check.h"

#include "config/configuration.h"
#include "platform/dos_messages.h"
#include "runtime/number.h"

namespace kestro {
namespace {

// Checks the configuration file for what would stop a run or make it act otherwise than the
// operator meant. CheckConfiguration looks at the file as a whole, reads its lines and passes them
// to CheckLines, which picks out the lines with a check of their own. Findings go into the
// CheckRun, while the netmail directory and the own-net text are handed back to the caller. The
// config_line numbers count from 1 and the vector from 0, hence the subtractions.
bool IsPlainNumber(std::string_view text) {
  Text trimmed = TrimBoth(text);
  // Without this test blank text would pass, since the loop would find no wrong character.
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
  // Uses the conversion itself instead of a copy of its rules, so the finding can quote the
  // failure's own message. The value is used only when nothing stopped it.
  std::optional<Failure> stop = FailureOf([&] { value = ToInt16(ParseNumber(text)); });
  Text fix = "; write the " + Text(part) + " in digits";
  if (stop) {
    bool overflow = stop->message == msg::Overflow;
    Text why = overflow ? "is outside -32768 to 32767" : "has a type mark that does not fit it";
    // 40000 is already in digits and still overflows, so advice to write digits would not help;
    // the finding gives the range instead. Overflowing text that is not plain digits keeps the
    // general advice.
    if (overflow && IsPlainNumber(text)) fix = "; write the node's own " + Text(part) + ", a number from 0 to 32767";
    run.Problem(LinePlace(file, line), "the own " + Text(part) + " " + Quoted(text) + " " + why +
                                           ", so every run stops at once with \"" + stop->message + "\"" + fix);
  } else if (!IsPlainNumber(text)) {
    // Text such as -5 converts without a failure but is not plain digits, so the finding shows the
    // number it is read as.
    run.Problem(LinePlace(file, line), "the own " + Text(part) + " " + Quoted(text) +
                                           " is not a plain number; a run reads it as " + std::to_string(value) +
                                           " and sends every answer from that " + Text(part) + fix);
  }
}

// The digits at the start of `text`, and what follows them.
std::string_view LeadingDigits(std::string_view text, std::string_view& rest) {
  // Both results are views into `text`, which must outlive them. "2:250/" gives "2" with ":250/"
  // as the rest; text without a leading digit gives an empty result and is left whole in `rest`.
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  rest = text.substr(digits);
  return text.substr(0, digits);
}

// An own-net text of the form zone:net/ names the own net; one of another
// zone than the own zone, or without the "/" that ends the net, is no test
// for the own net.
void CheckOwnNetMatch(CheckRun& run, const NodeFile& file, std::string_view text, std::string_view ownZone) {
  Text place = LinePlace(file, config_line::OwnNetMatch);
  Text match = TrimBoth(text);
  if (match.empty()) {
    run.Problem(place, "empty, so every request counts as one from the own net and nothing is ever answered; "
                       "write the text that starts the addresses of the own net, such as 2:250/");
    return;
  }
  std::string_view rest;
  std::string_view zone = LeadingDigits(match, rest);
  // Text that does not begin with digits and a colon, such as "250/", is not judged further.
  if (zone.empty() || !rest.starts_with(':')) return;
  std::string_view afterNet;
  std::string_view net = LeadingDigits(rest.substr(1), afterNet);
  Text ownZoneText = TrimBoth(ownZone);
  // An own zone that is not plain or is too large already has its finding from
  // CheckOwnAddressPart, so no comparison is made with it. The digits test comes first, so
  // ParseNumber sees only digits here. Comparing numbers, not text, makes 02 and 2 the same zone.
  bool zoneRead = IsPlainNumber(ownZoneText) && ParseNumber(ownZoneText) <= 32767;
  if (zoneRead && ParseNumber(zone) != ParseNumber(ownZoneText)) {
    run.Problem(place, "the own-net text " + Quoted(match) + " names zone " + Text(zone) + ", but the own zone "
                       "(line 2) is " + ownZoneText + ", so every answer goes out from zone " + ownZoneText +
                       " while requests from " + Quoted(match) + " count as the own net; correct line 2 or line 7");
  }
  // "2:250" leaves nothing after the net and is reported, as it also starts 2:2500/ to 2:2509/.
  // "2:250/" leaves the slash and passes, and "2:" has no net to judge. This finding can come on
  // top of the zone finding.
  if (!net.empty() && afterNet.empty()) {
    run.Problem(place, "the own-net text " + Quoted(match) + " has no \"/\" after the net, so it also matches "
                       "the nets " + Text(zone) + ":" + Text(net) + "0/ to " + Text(zone) + ":" + Text(net) +
                       "9/ and longer ones, whose requests are never answered; write " + match + "/");
  }
}

void CheckSendDirect(CheckRun& run, const NodeFile& file, std::string_view text) {
  // Case and outer blanks do not matter, so " yes " passes; an empty line is reported.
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
    // A file that is too short still has the lines it does hold checked.
    if (lines.size() >= static_cast<size_t>(part.line)) {
      CheckOwnAddressPart(run, file, part.line, part.name, lines[static_cast<size_t>(part.line - 1)]);
    }
  }
  if (lines.size() >= config_line::OwnNetMatch) {
    // The own zone needs no size test of its own, because its line comes before the own-net line.
    CheckOwnNetMatch(run, file, lines[config_line::OwnNetMatch - 1], lines[config_line::OwnZone - 1]);
  }
  if (lines.size() >= config_line::SendDirect) CheckSendDirect(run, file, lines[config_line::SendDirect - 1]);
}

}  // namespace

ConfigurationSeen CheckConfiguration(CheckRun& run) {
  std::optional<TextFileSeen> text = CheckTextFile(
      run, ConfigurationName,
      {.missing = "missing, so every run stops at once with \"File not found\"; create it with the nine lines "
                  "kestro(1) describes (" KESTRO_EXAMPLES_DIR "/node/KESTRO.CFG is one, and kestro --init DIR "
                  "makes a whole node directory), or run kestro in the node directory (-C DIR)",
       .trustedWhen = "every run",
       .lineEnds = "the file reads as one line"});
  if (!text) return {};
  const NodeFile& file = text->file;
  std::vector<Text> lines;
  // Lines past ConfigurationLines are not read, so an overlong one there gives no finding. The
  // lambda copies each line, as the reader reuses its buffer.
  std::optional<Failure> stop = ReadTextLines(
      run, ConfigurationName, [&](const Text& line, int64_t) { lines.push_back(line); }, ConfigurationLines);
  CheckLineLength(run, file, stop, "every run");
  // Lines that run into each other are the line-end finding's: the one
  // line they make is no configuration.
  if (text->ends.loneLineFeeds > 0) return {};
  // After a failure the count is low only because reading stopped, and CheckLineLength has already
  // reported that; calling lines missing as well would mislead.
  if (!stop && lines.size() < ConfigurationLines) {
    run.Problem(file.shown, CountOf(static_cast<int64_t>(lines.size()), "line") + ", " +
                                std::to_string(ConfigurationLines) +
                                " are needed, so every run stops at once with \"Input past end of file\"; add "
                                "the missing lines (kestro(1) lists them; line 9 is reserved and may be empty)");
  }
  CheckLines(run, file, lines);
  ConfigurationSeen seen;
  seen.read = !stop && lines.size() == ConfigurationLines;
  if (lines.size() >= config_line::NetmailDir) seen.netmailDir = lines[config_line::NetmailDir - 1];
  if (lines.size() >= config_line::OwnNetMatch) seen.ownNetMatch = lines[config_line::OwnNetMatch - 1];
  return seen;
}

}  // namespace kestro
