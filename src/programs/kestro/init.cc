// SPDX-License-Identifier: GPL-2.0-or-later
#include "programs/kestro/init.h"

#include <vector>

#include "ftn/ftn_address.h"
#include "platform/exit_status.h"
#include "programs/kestro/example_node.h"
#include "runtime/text.h"

namespace kestro {
namespace {

// The lines of a CR LF text, without their line ends.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string_view::npos; at = end + 2) {
    lines.emplace_back(text.substr(at, end - at));
  }
  return lines;
}

std::string Replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  size_t at = 0;
  for (size_t found; (found = text.find(from, at)) != std::string_view::npos; at = found + from.size()) {
    result.append(text.substr(at, found - at)).append(to);
  }
  return result.append(text.substr(at));
}

struct Address {
  std::string zone, net, node;
  std::string Text() const { return zone + ":" + net + "/" + node; }
};

// The node's own address: zone:net/node, no point (a point answers through
// its boss node), each number 0 to 32767.
std::optional<Address> ParseOwnAddress(std::string_view text) {
  std::optional<FtnAddress> parsed = ParseAddress(text);
  if (!parsed || parsed->point != 0 || text.find('@') != std::string_view::npos) return std::nullopt;
  return Address{std::to_string(parsed->zone), std::to_string(parsed->net), std::to_string(parsed->node)};
}

// The example node's values: the lines of its KESTRO.CFG.
struct ExampleValues {
  std::vector<std::string> lines = LinesOf(example::Configuration);
  Address address{lines[1], lines[2], lines[3]};
};

struct Values {
  Address address;
  std::string ownNet, subject, fromName;
};

// A value: as given, else the operator's answer on a terminal (an empty
// answer takes the default), else the default.
std::string Value(platform::NewNode& host, const std::optional<std::string>& given, std::string_view question,
                  const std::string& fallback) {
  if (given) return *given;
  std::optional<std::string> answer = host.Ask(std::string(question) + " [" + fallback + "]: ");
  return answer && !answer->empty() ? *answer : fallback;
}

// Every value checked; the problem in words when one is wrong.
std::optional<std::string> ResolveValues(platform::NewNode& host, const NodeValues& given, Values& values) {
  ExampleValues example;
  std::string addressText = Value(host, given.address, "Address of this node (zone:net/node)", example.address.Text());
  std::optional<Address> address = ParseOwnAddress(addressText);
  if (!address) {
    return "the address '" + CaretNotation(addressText) + "' is no zone:net/node of numbers 0 to 32767";
  }
  values.address = *address;
  std::string fromDefault = Replaced(example.lines[5], example.address.Text(), address->Text());
  values.ownNet = Value(host, given.ownNet, "Own net, the text that marks a request from it",
                        address->zone + ":" + address->net + "/");
  values.subject = Value(host, given.subject, "Subject of the answer", example.lines[4]);
  values.fromName = Value(host, given.fromName, "Name the answers are signed with", fromDefault);
  for (const std::string* text : {&values.ownNet, &values.subject, &values.fromName}) {
    if (text->empty() || HoldsControlByte(*text)) {
      return "the value '" + CaretNotation(*text) + "' is empty or holds a control byte";
    }
  }
  return std::nullopt;
}

// The settings of a new node: a journal of every request decided on, which
// kestro --report reads. A plain run (no kestro.conf) keeps none.
constexpr std::string_view NodeSettings =
    "# kestro.conf(5): the settings beyond KESTRO.CFG\n"
    "# every request a run decides on, in kestro.jnl, for kestro --report\n"
    "journal yes\n";

struct NewFile {
  std::string name;  // relative to the node directory
  std::string bytes;
};

std::vector<NewFile> NodeFiles(const Values& values, const std::string& directory) {
  ExampleValues example;
  std::vector<std::string> lines = example.lines;
  lines[1] = values.address.zone;
  lines[2] = values.address.net;
  lines[3] = values.address.node;
  lines[4] = values.subject;
  lines[5] = values.fromName;
  lines[6] = values.ownNet;
  std::string configuration;
  for (const std::string& line : lines) configuration += line + "\r\n";
  std::string address = values.address.Text();
  std::string answer = Replaced(Replaced(example::AnswerText, example.address.Text(), address),
                                "net " + example.address.net, "net " + values.address.net);
  std::string prefs = Replaced(example::CrashmailPrefs, "/var/spool/ftn/kestro", directory);
  prefs = Replaced(prefs, "DEFAULTZONE " + example.address.zone, "DEFAULTZONE " + values.address.zone);
  prefs = Replaced(prefs, example.address.zone + ":" + example.address.net + "/0",
                   values.address.zone + ":" + values.address.net + "/0");
  prefs = Replaced(prefs, example.address.Text(), address);
  // BINKD.LOG starts empty, so that a run before the first conversion finds
  // nothing to send instead of a missing log.
  return {{"KESTRO.CFG", configuration}, {"MESSAGE.TXT", answer},   {"logfile.cfg", "BINKD.LOG\r\n"},
          {"BINKD.LOG", ""},             {"NETMAIL/1.msg", ""},     {"crashmail.prefs", prefs},
          {"kestro.conf", std::string(NodeSettings)}};
}

// Makes the directory and its files, in the order a reader of `out` sees
// them named; stops at the first that cannot be made.
int MakeNode(platform::NewNode& host, const std::string& directory, const std::vector<NewFile>& files,
             bool directoryExists, platform::ErrorOutput& errors) {
  std::vector<std::string> directories = {"NETMAIL", "crashmail"};
  if (!directoryExists) directories.insert(directories.begin(), "");
  for (const std::string& name : directories) {
    std::string path = name.empty() ? directory : directory + "/" + name;
    if (platform::StreamStatus made = host.MakeDirectory(path); !made.ok()) {
      errors.Write("kestro --init: " + CaretNotation(path) + ": cannot make the directory: " + made.reason() + "\n");
      return ExitCannotCreate;
    }
  }
  for (const NewFile& file : files) {
    std::string path = directory + "/" + file.name;
    if (platform::StreamStatus written = host.WriteNewFile(path, file.bytes); !written.ok()) {
      errors.Write("kestro --init: " + CaretNotation(path) + ": cannot write it: " + written.reason() + "\n");
      return ExitCannotCreate;
    }
  }
  return ExitOrdinary;
}

}  // namespace

int InitNodeDirectory(platform::NewNode& host, const std::string& directory, const NodeValues& given,
                      platform::ErrorOutput& out, platform::ErrorOutput& errors) {
  platform::NewNode::Place place{};
  if (platform::StreamStatus looked = host.Look(directory, place); !looked.ok()) {
    errors.Write("kestro --init: " + CaretNotation(directory) + ": " + looked.reason() + "\n");
    return ExitCannotCreate;
  }
  if (place == platform::NewNode::Place::Taken) {
    errors.Write("kestro --init: " + CaretNotation(directory) +
                 ": not an empty directory; name a new one (or an empty one), nothing was changed\n");
    return ExitCannotCreate;
  }
  Values values;
  if (std::optional<std::string> problem = ResolveValues(host, given, values)) {
    errors.Write("kestro --init: " + *problem + "; nothing was changed\n");
    return ExitUsage;
  }
  std::vector<NewFile> files = NodeFiles(values, directory);
  int made = MakeNode(host, directory, files, place == platform::NewNode::Place::EmptyDirectory, errors);
  if (made != ExitOrdinary) return made;
  out.Write("kestro --init: made the node directory " + CaretNotation(directory) + " for " + values.address.Text() +
            ": KESTRO.CFG, MESSAGE.TXT, logfile.cfg, an empty BINKD.LOG for kestro-convert to fill, NETMAIL/ with "
            "crashmail's empty 1.msg, kestro.conf (journal yes), crashmail.prefs and crashmail/\n");
  return ExitOrdinary;
}

}  // namespace kestro
