// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <string>

#ifdef __linux__
#include <linux/input.h>
#include <linux/kd.h>
#endif

namespace kestro::platform {
namespace {

class SilentSpeaker final : public Speaker {
 public:
  void Sound(uint16_t) override {}
  void Silence() override {}
  bool CanSound() const override { return false; }
};

#ifdef __linux__

// An input event device with the tone capability (the pcspkr driver): it
// takes the frequency in hertz, 0 switching it off.
class InputDeviceSpeaker final : public Speaker {
 public:
  explicit InputDeviceSpeaker(int fd) : fd_(fd) {}
  ~InputDeviceSpeaker() override {
    Silence();
    close(fd_);
  }
  void Sound(uint16_t divisor) override {
    SendTone(static_cast<int>(TimerClockHertz / divisor));
  }
  void Silence() override { SendTone(0); }
  bool CanSound() const override { return true; }

 private:
  void SendTone(int hertz) {
    input_event event{};
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hertz;
    // A speaker that stops answering only means silence.
    [[maybe_unused]] ssize_t ignored = write(fd_, &event, sizeof event);
  }

  int fd_;
};

// The console's own tone ioctl, which takes the timer divisor directly.
class ConsoleSpeaker final : public Speaker {
 public:
  explicit ConsoleSpeaker(int fd) : fd_(fd) {}
  ~ConsoleSpeaker() override { Silence(); }
  void Sound(uint16_t divisor) override { ioctl(fd_, KIOCSOUND, divisor); }
  void Silence() override { ioctl(fd_, KIOCSOUND, 0); }
  bool CanSound() const override { return true; }

 private:
  int fd_;
};

constexpr int BitsPerLong = sizeof(unsigned long) * CHAR_BIT;

bool ReportsTone(int fd) {
  unsigned long bits[SND_MAX / BitsPerLong + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), bits) < 0) return false;
  return (bits[SND_TONE / BitsPerLong] >> (SND_TONE % BitsPerLong)) & 1;
}

// The descriptor of the first tone-capable event device that opens for
// writing, or -1.
int OpenToneDevice() {
  const std::string directory = "/dev/input/";
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.rfind("event", 0) != 0) continue;
    int fd = open((directory + name).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (ReportsTone(fd)) {
      found = fd;
      break;
    }
    close(fd);
  }
  closedir(listing);
  return found;
}

// A virtual console answers KDGKBTYPE; switching its tone off proves that we
// may use KIOCSOUND on it.
bool IsUsableVirtualConsole(int fd) {
  char keyboardType = 0;
  return ioctl(fd, KDGKBTYPE, &keyboardType) == 0 &&
         ioctl(fd, KIOCSOUND, 0) == 0;
}

#endif  // __linux__

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker() {
#ifdef __linux__
  if (int fd = OpenToneDevice(); fd >= 0) {
    return std::make_unique<InputDeviceSpeaker>(fd);
  }
  if (IsUsableVirtualConsole(STDOUT_FILENO)) {
    return std::make_unique<ConsoleSpeaker>(STDOUT_FILENO);
  }
#endif
  return std::make_unique<SilentSpeaker>();
}

std::unique_ptr<Speaker> OpenSilentSpeaker() { return std::make_unique<SilentSpeaker>(); }

}  // namespace kestro::platform
