// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: a square wave set by a timer divisor, the way the PC's
// timer channel 2 drives it, or silence. The tone player decides what sounds
// and for how long; a speaker only switches the wave on and off.
#pragma once

#include <cstdint>
#include <memory>

namespace kestro::platform {

// The PC timer clock that the divisor divides.
inline constexpr uint32_t TimerClockHertz = 1193182;

class Speaker {
 public:
  virtual ~Speaker() = default;

  // Sounds TimerClockHertz / divisor hertz until the next call.
  // REQUIRES: divisor > 0.
  virtual void Sound(uint16_t divisor) = 0;
  virtual void Silence() = 0;

  // Whether a device is open that can sound. A speaker without one takes
  // Sound and Silence and does nothing: nothing it is told can be heard, so
  // nothing needs to wait for it.
  virtual bool CanSound() const = 0;
};

// The best speaker the host offers: the Linux PC-speaker input device (an
// input event device that reports the tone capability) when one exists and
// opens for writing; otherwise the console tone ioctl when standard output is
// a Linux virtual console that accepts it; otherwise a speaker that stays
// silent (CanSound false). Never fails.
std::unique_ptr<Speaker> OpenSpeaker();

// A speaker that stays silent, whatever the host has: the run of an operator
// who asked for silence never opens a sound device.
std::unique_ptr<Speaker> OpenSilentSpeaker();

}  // namespace kestro::platform
