// SPDX-License-Identifier: GPL-2.0-or-later
// The file-request hook (kestro --srif FILE): the mailer hands a file request
// over while the requesting system is still connected, and the hook decides
// for it as a run would decide for the same session after kestro-convert
// wrote it: the same From line through the same own-net tests (KESTRO.CFG's
// line 7 and the own-net lines of kestro.conf), the same pending entry
// looked up in the history. An answer joins the history and goes into the
// spool as a packet, listed in the response file, so that the mailer sends
// it in the same session; a system answered before gets nothing and adds no
// line.
//
// The hook always leaves a response file (empty when nothing is sent), ends
// with status 0 once its command line was read, prints nothing on standard
// output, touches neither the pending list nor the report, and writes one
// line per call into its own log, SRIF.LOG in the node directory. A failure
// is also one line on standard error, where the mailer logs it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ftn/ftn_address.h"
#include "hook/srif_file.h"
#include "runtime/text.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
class MessageIdSerials;
struct Settings;
namespace nodelist {
class Nodelists;
}
namespace platform {
class ErrorOutput;
class FileSystem;
class PacketSpool;
class SerialCounter;
class StreamFiles;
class WallClock;
struct LocalTime;
}  // namespace platform

inline constexpr std::string_view HookLogName = "SRIF.LOG";

// The requesting system as the SRIF file presents it, cleaned as
// kestro-convert cleans what a mailer logs: the first valid AKA is its
// address, the valid ones (up to MaxAddresses) its addresses, the Sysop
// line's value its name (CleanName; NamelessSysop when empty or missing),
// and the first valid AKA's domain the network the answer goes out in.
struct Requester {
  std::optional<FtnAddress> address;
  std::vector<FtnAddress> addresses;
  std::string name;
  bool isProtected = false;
  // The domain of the first valid AKA ("fsxnet" of 21:1/100@fsxnet); empty
  // when it gives none.
  std::string domain = {};
};

Requester RequesterOf(const SrifFile& srif);

struct HookOptions {
  // Answer only requests of password-protected sessions, as with
  // kestro-convert --protected-only: an unprotected caller can claim any
  // address.
  bool protectedOnly = false;
  // Why the hook may not decide at all (a wrong settings file, a lock file
  // another account could hold), printable; empty when it may.
  std::string stoppedBy;
};

enum class Decision { Answered, AnsweredBefore, OwnNet, Refused, Failed };

struct HookOutcome {
  Decision decision = Decision::Failed;
  // Refused and Failed: why, printable.
  std::string reason;
  // Answered: the packet's host path.
  std::string packet;
};

struct HookServices {
  FileTable& files;
  DirectoryLookup& lookup;
  const platform::WallClock& clock;
  platform::PacketSpool& spool;
  const Settings& settings;  // kestro.conf, as the run reads it
  // The MSGID serials; needed only with the settings' kludges.
  MessageIdSerials* serials = nullptr;
  // The nodelists kestro.conf names, none when null: a requester they mark
  // Down, or one of a covered zone they do not hold, is refused and not
  // recorded; the list's name stands where the SRIF file gave none.
  const nodelist::Nodelists* nodelists = nullptr;
};

// Decides for `requester` and, for an answer, writes its packet to the spool
// and the entry to the history (the packet is removed again when the history
// refuses the line). A failure of the node directory (KESTRO.CFG,
// MESSAGE.TXT, LOG.SPM, the spool) comes back as Failed, with what was
// changed before it undone only as far as the packet goes.
// REQUIRES: the caller holds the node directory's lock.
HookOutcome DecideRequest(HookServices& services, const Requester& requester, const HookOptions& options);

// "YYYY-MM-DD HH:MM:SS", the time at the head of each line of the hook's log.
Text HookLogTime(const platform::LocalTime& when);

// The hook's log line for one call (no line end).
Text HookLogLine(const platform::LocalTime& when, const Requester& requester, const HookOutcome& outcome);

// The host services of one hook call; main supplies the real ones.
struct HookHost {
  platform::FileSystem& fileSystem;
  platform::StreamFiles& streams;
  platform::PacketSpool& spool;
  const platform::WallClock& clock;
  platform::ErrorOutput& errors;
  // Where MSGID serials come from; needed only with the settings' kludges.
  platform::SerialCounter* serialCounter = nullptr;
  const nodelist::Nodelists* nodelists = nullptr;  // those kestro.conf names
};

// The whole call for the SRIF file at host path `srifPath`, with the node
// directory's `settings`.
// REQUIRES: the caller holds the node directory's lock.
void AnswerFileRequest(HookHost& host, const std::string& srifPath, const Settings& settings,
                       const HookOptions& options);

}  // namespace kestro
