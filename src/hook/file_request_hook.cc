// SPDX-License-Identifier: GPL-2.0-or-later
#include "hook/file_request_hook.h"

#include <cstdio>

#include "config/configuration.h"
#include "dispatch/dispatch.h"
#include "dispatch/history_pass.h"
#include "dispatch/listing.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "fido/message_id_serials.h"
#include "fido/packet.h"
#include "ftn/remote_text.h"
#include "journal/request_journal.h"
#include "platform/error_output.h"
#include "platform/file_system.h"
#include "platform/output_file.h"
#include "platform/packet_spool.h"
#include "platform/signal_ending.h"
#include "platform/stream_files.h"
#include "platform/wall_clock.h"
#include "runtime/failure.h"
#include "scan/scan.h"
#include "settings/settings.h"
#include "workfiles/pending_entry.h"
#include "workfiles/work_files.h"

namespace kestro {
namespace {

// The steps of this file that can fail, each with its failure address for good.
namespace steps {
constexpr Step DecideEntry{0x3FC6, 0x0001, "deciding a file request the mailer handed over"};
}  // namespace steps

HookOutcome Refused(std::string reason) { return {Decision::Refused, std::move(reason), {}}; }
HookOutcome Failed(std::string reason) { return {Decision::Failed, std::move(reason), {}}; }

std::string FailureText(const Failure& failure) {
  return failure.file.empty() ? failure.message : failure.message + " (" + CaretNotation(failure.file) + ")";
}

// The packet of the answer to `entry`, as dispatch would write the stored
// message for it.
Text AnswerPacket(HookServices& services, const Configuration& config, const EntryListing& listing,
                  std::string_view domain) {
  return InModule(Module::Fido, [&] {
    DispatchSettings settings = DispatchSettingsOf(config, services.settings);
    StoredMessage message = AnswerToEntry(services.files, services.clock, settings, listing, domain);
    AddAnswerControlLines(message, settings, services.serials, services.clock);
    return PacketBytes(ComposeMessage(message, services.clock), services.clock.Now());
  });
}

// An answer joins the history once its packet is in the spool; a history
// that refuses the line takes the packet back out, so that nothing goes out
// that the history does not know of.
HookOutcome Answer(HookServices& services, const Configuration& config, const EntryListing& listing,
                   std::string_view domain) {
  const Text& entry = listing.entry;
  CheckCanAppend(services.files, HistoryName);
  // A signal between the packet and its history line would leave the
  // system to be answered again: it waits until both are written.
  platform::SignalsHeldOff held;
  std::string name;
  platform::Status spooled = services.spool.Put(AnswerPacket(services, config, listing, domain), name);
  if (!spooled.ok()) {
    return Failed(std::string(spooled.message()) + " (writing a packet into " +
                  CaretNotation(services.spool.Directory()) + ")");
  }
  std::string packet = platform::JoinHostPath(services.spool.Directory(), name);
  if (std::optional<Failure> refused = FailureOf([&] { AppendLine(services.files, HistoryName, entry); })) {
    (void)services.spool.Remove(name);
    return Failed(FailureText(*refused));
  }
  return {Decision::Answered, {}, packet};
}

HookOutcome Decide(HookServices& services, const Requester& requester) {
  Configuration config = LoadConfiguration(services.files);
  std::vector<Text> ownNets = OwnNetTexts(config.ownNetMatch, services.settings.ownNets);
  if (IsFromAnyOwnNet(FromLine(*requester.address, requester.addresses), ownNets)) {
    return {Decision::OwnNet, {}, {}};
  }
  Text requested = EntryAsRead(ComposeEntry(AddressText(*requester.address), requester.name, steps::DecideEntry));
  EntryListing listing = ListingOf(services.nodelists, services.settings.unlisted == UnlistedSystems::Answer, requested);
  if (!listing.answered) return Refused(NotAnsweredReason(listing.standing));
  const Text& entry = listing.entry;
  StartHistory(services.files, services.lookup, services.clock);
  HistoryPass history(services.files);
  history.LookFor({entry});
  // The history takes the entries that were answered: binkd may hand the
  // same system over in several sessions at once, and each answer stands
  // there once.
  if (history.Found(entry)) return {Decision::AnsweredBefore, {}, {}};
  return Answer(services, config, listing, requester.domain);
}

std::string DecisionText(const HookOutcome& outcome) {
  switch (outcome.decision) {
    case Decision::Answered: return "answered, " + outcome.packet.substr(outcome.packet.rfind('/') + 1);
    case Decision::AnsweredBefore: return "answered before";
    case Decision::OwnNet: return "own net";
    case Decision::Refused: return "refused: " + outcome.reason;
    case Decision::Failed: break;
  }
  return "failed: " + outcome.reason;
}

JournalDecision JournalDecisionOf(Decision decision) {
  switch (decision) {
    case Decision::AnsweredBefore: return JournalDecision::AnsweredBefore;
    case Decision::OwnNet: return JournalDecision::OwnNet;
    case Decision::Refused: return JournalDecision::Refused;
    case Decision::Answered:
    case Decision::Failed: break;
  }
  return JournalDecision::Answered;
}

// With `journal yes` the decision joins the request journal as it is made:
// an answer the mailer never learns of (the response list unwritten) is
// still answered, and the next run delivers its packet without a line of
// its own.
void NoteInJournal(HookHost& host, const Settings& settings, const Requester& requester,
                   const HookOutcome& outcome) {
  if (!settings.journal || outcome.decision == Decision::Failed) return;
  RequestJournal journal(host.fileSystem, host.clock);
  journal.Note(requester.address ? AddressText(*requester.address) : "", requester.name, Way::Hook,
               JournalDecisionOf(outcome.decision));
  if (journal.problem().empty()) return;
  host.errors.Write("kestro --srif: the request journal " + std::string(JournalFileName) + " could not be written (" +
                    journal.problem() + ")\n");
}

// The response file is begun before anything is decided: a response list
// that cannot be written would leave an answer the mailer never learns of.
HookOutcome Respond(HookHost& host, HookServices& services, const SrifFile& srif, const Requester& requester,
                    const HookOptions& options) {
  if (srif.responseList.empty()) return Failed("the SRIF file names no ResponseList");
  platform::OutputFile response(host.streams, srif.responseList);
  if (platform::StreamStatus opened = response.Open(); !opened.ok()) {
    return Failed(opened.reason() + " (writing the response list " + CaretNotation(srif.responseList) + ")");
  }
  HookOutcome outcome = DecideRequest(services, requester, options);
  NoteInJournal(host, services.settings, requester, outcome);
  if (outcome.decision == Decision::Answered) response.Write("=" + outcome.packet + "\n");
  if (platform::StreamStatus written = response.Commit(); !written.ok()) {
    std::string spooled = outcome.decision == Decision::Answered ? "; a run delivers the spooled answer" : "";
    return Failed(written.reason() + " (writing the response list " + CaretNotation(srif.responseList) + ")" +
                  spooled);
  }
  return outcome;
}

// The call's one line in the hook's log, and a failure's on standard error.
void Record(HookHost& host, FileTable& files, const Requester& requester, const HookOutcome& outcome) {
  if (outcome.decision == Decision::Failed) host.errors.Write("kestro --srif: " + outcome.reason + "\n");
  Text line = HookLogLine(host.clock.Now(), requester, outcome);
  if (std::optional<Failure> failure = FailureOf([&] { AppendLine(files, HookLogName, line); })) {
    host.errors.Write("kestro --srif: " + FailureText(*failure) + " (appending to " + std::string(HookLogName) +
                      ")\n");
  }
}

}  // namespace

Requester RequesterOf(const SrifFile& srif) {
  Requester requester;
  for (const std::string& aka : srif.akas) {
    std::optional<FtnAddress> address = ParseAddress(aka);
    if (!address || requester.addresses.size() >= MaxAddresses) continue;
    if (requester.addresses.empty() && aka.find('@') != std::string::npos) requester.domain = aka.substr(aka.find('@') + 1);
    requester.addresses.push_back(*address);
  }
  if (!requester.addresses.empty()) requester.address = requester.addresses.front();
  requester.name = CleanName(srif.sysop.value_or(""));
  if (requester.name.empty()) requester.name = NamelessSysop;
  requester.isProtected = srif.remoteProtected;
  return requester;
}

HookOutcome DecideRequest(HookServices& services, const Requester& requester, const HookOptions& options) {
  if (!options.stoppedBy.empty()) return Failed(options.stoppedBy);
  if (!requester.address) return Refused("no valid address in the AKA lines");
  if (!KestroCanAnswer(*requester.address)) return Refused("KESTRO answers zones beginning with 1 to 6 only");
  if (options.protectedOnly && !requester.isProtected) return Refused("unprotected session (--protected-only)");
  HookOutcome outcome;
  if (std::optional<Failure> failure = FailureOf([&] { outcome = Decide(services, requester); })) {
    return Failed(FailureText(*failure));
  }
  return outcome;
}

Text HookLogTime(const platform::LocalTime& when) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  return stamp;
}

Text HookLogLine(const platform::LocalTime& when, const Requester& requester, const HookOutcome& outcome) {
  std::string address = requester.address ? AddressText(*requester.address) : "-";
  return HookLogTime(when) + " " + address + " \"" + requester.name + "\" " +
         (requester.isProtected ? "protected" : "unprotected") + ": " + DecisionText(outcome);
}

void AnswerFileRequest(HookHost& host, const std::string& srifPath, const Settings& settings,
                       const HookOptions& options) {
  FileTable files(host.fileSystem);
  DirectoryLookup lookup(host.fileSystem);
  std::optional<MessageIdSerials> serials;
  if (host.serialCounter) serials.emplace(*host.serialCounter, host.clock);
  HookServices services{files, lookup, host.clock, host.spool, settings, serials ? &*serials : nullptr,
                        host.nodelists};
  Requester requester;
  HookOutcome outcome;
  std::string text;
  if (platform::StreamStatus read = platform::ReadWholeInput(host.streams, srifPath, MaxSrifSize, text); !read.ok()) {
    outcome = Failed(read.reason() + " (reading the SRIF file " + CaretNotation(srifPath) + ")");
  } else {
    SrifFile srif = ParseSrif(text);
    requester = RequesterOf(srif);
    outcome = Respond(host, services, srif, requester, options);
  }
  files.CloseAllFiles();
  Record(host, files, requester, outcome);
  files.CloseAllFiles();
}

}  // namespace kestro
