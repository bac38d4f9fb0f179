// Dispatch: every entry of the pending list is looked up in the history; a
// system not found there is answered with a stored message built from
// MESSAGE.TXT (read once a run, for its first entry) and the configuration.
// Every entry joins the history once its answer is written and made durable,
// a batch at a time (AnswerBatch), or its skip decided, so a system whose
// answer could not be written is tried again by the next run.
#pragma once

#include <cstdint>

#include "fido/stored_message.h"
#include "runtime/text.h"

namespace kestro {

class FileTable;
class DirectoryLookup;
struct Configuration;
class Screen;
namespace platform {
class WallClock;
}

inline constexpr std::string_view AnswerTextName = "MESSAGE.TXT";
// FTS-0001 attribute bits 0 (Private) and 8 (Local); Local is what makes a
// tosser export the message.
inline constexpr int16_t AnswerAttribute = 257;

// What dispatch takes from the configuration, as read.
struct DispatchSettings {
  Text netmailDir;
  Text answerSubject;
  Text answerFrom;
  Text sendDirect;
  int16_t ownZone = 0;
  int16_t ownNet = 0;
  int16_t ownNode = 0;
};

struct DispatchServices {
  FileTable& files;
  DirectoryLookup& lookup;
  Screen& screen;
  const platform::WallClock& clock;
};

// The system a pending entry "zone:net/node  |NAME   |" (trimmed and
// upper-cased) is answered at, cut and read as dispatch does it: the zone
// before the first ":", the net up to the "/" after it, the node after the
// first "/" up to the next space (a point after a "." in it), each read with
// ParseNumber and ToInt16. A delimiter that never comes stops the run with
// "Illegal function call", a part outside 16 bits with "Overflow".
MessageAddress DestinationOfEntry(std::string_view entry);

// What dispatch takes from `config`.
DispatchSettings DispatchSettingsOf(const Configuration& config);

// The answer to the pending entry `entry` (trimmed and upper-cased), as
// dispatch writes it: to the system and operator cut from the entry
// (DestinationOfEntry), with MESSAGE.TXT read afresh as its body. Stops as
// dispatch stops on the same entry and answer text.
StoredMessage AnswerToEntry(FileTable& files, const DispatchSettings& settings, std::string_view entry);

// "DIR" when sendDirect, trimmed and upper-cased, is "YES"; otherwise " ".
Text FlagsText(std::string_view sendDirect);

// Runs the whole phase over KESTRO.LOG.
void DispatchPending(DispatchServices& services, const DispatchSettings& settings);

}  // namespace kestro
