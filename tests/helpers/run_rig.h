// SPDX-License-Identifier: GPL-2.0-or-later
// The services of one in-process run over a node directory on the host: the
// run's file table and lookup on the real file system, a speaker that only
// records, chirps that never wait and redirected screen output into a fake
// terminal. For the unit tests of the phases and of the run sequence, which
// link only the layers they test.
#pragma once

#include <string>

#include "console/screen.h"
#include "console/tone_player.h"
#include "dosfs/directory_lookup.h"
#include "dosfs/file_table.h"
#include "helpers/fake_devices.h"
#include "platform/posix_file_system.h"

namespace kestro::testing {

struct RunRig {
  explicit RunRig(const std::string& directory)
      : fileSystem(directory), files(fileSystem), lookup(fileSystem), tones(speaker, steps), terminal(false),
        screen(terminal, tones) {}

  platform::PosixFileSystem fileSystem;
  FileTable files;
  DirectoryLookup lookup;
  RecordingSpeaker speaker;
  InstantStepClock steps;
  TonePlayer tones;
  FakeTerminal terminal;
  Screen screen;
};

}  // namespace kestro::testing
