// SPDX-License-Identifier: GPL-2.0-or-later
// The counter that MSGID serials come from. A serial must not come twice
// from one origin address within three years, whatever happens between
// runs, so the counter lives on the medium, beside what it numbers, and is
// written there before any serial it hands out is used.
//
// Two places keep it:
// - the node directory's own counter, the hidden file .kestro.msgid: eight
//   hexadecimal digits and a line end, the last serial taken, written in
//   place and synced. Only a run (or hook) holding the node directory's
//   lock takes from it.
// - a sequence directory shared with other programs (the *.seq directory
//   of the Husky tools): it holds one file named by eight hexadecimal digits
//   and ".seq", and a program takes serials by renaming that file to a
//   higher name, which the host does in one step, so two programs never
//   take the same serials (runs of KESTRO also hold the directory's flock
//   while they look and rename). The name is read as the last serial taken
//   and written as the one after the last taken, so a program that reads
//   it either way never takes a serial twice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host_error.h"

namespace kestro::platform {

inline constexpr std::string_view NodeSerialFileName = ".kestro.msgid";

class SerialCounter {
 public:
  virtual ~SerialCounter() = default;

  // Takes `count` serials: the first one above every serial taken before,
  // and not below `floor`. They are this caller's once the call returns:
  // the counter is on the medium.
  // Success: `first` is the first of them.
  // Failures: the DOS message of what the host refused (the counter or its
  // directory cannot be read or written); no serial was taken.
  virtual Status Take(uint32_t floor, uint32_t count, uint32_t& first) = 0;
};

// The counter of the node directory `nodeDirectory` (a host path).
std::unique_ptr<SerialCounter> NodeSerialCounter(const std::string& nodeDirectory);

// The sequence directory `directory` (a host path).
std::unique_ptr<SerialCounter> SequenceDirectoryCounter(const std::string& directory);

}  // namespace kestro::platform
