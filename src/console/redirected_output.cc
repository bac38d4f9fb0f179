// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/redirected_output.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/terminal.h"
#include "runtime/text.h"

namespace kestro {
namespace {

constexpr std::string_view LineEnd = "\r\n";
// What follows a counter on its redirected line.
constexpr std::string_view CounterLineEnd = " \r\n";
// "00" to "99", the last two digits of a counter.
constexpr std::array<char, 200> DigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();
// A counter line and more: the counter text's room and its line end.
constexpr size_t CounterCopyBytes = 32;
static_assert(CounterCopyBytes >= CountText::Capacity + CounterLineEnd.size());

}  // namespace

RedirectedOutput::RedirectedOutput(platform::Terminal& terminal, bool quiet)
    : terminal_(terminal), quiet_(quiet), block_(std::make_unique_for_overwrite<char[]>(BlockBytes + CounterCopyBytes)) {}

// Fills the block and writes it whenever it is full.
void RedirectedOutput::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t taken = std::min(bytes.size(), BlockBytes - heldBytes_);
    std::memcpy(block_.get() + heldBytes_, bytes.data(), taken);
    heldBytes_ += taken;
    bytes.remove_prefix(taken);
    if (heldBytes_ == BlockBytes) Flush();
  }
}

// A transcript is read with cat, piped through tee, mailed by a scheduler:
// the control bytes of a text (from a remote system's log) go out visibly.
void RedirectedOutput::WriteLine(std::string_view text) {
  size_t start = 0;
  for (size_t end; (end = text.find_first_of("\r\n", start)) != text.npos;
       start = end + 1) {
    Write(CaretNotation(text.substr(start, end - start)));
    Write(LineEnd);
  }
  Write(CaretNotation(text.substr(start)));
  Write(LineEnd);
}

void RedirectedOutput::WriteNotice(std::string_view text) {
  if (!quiet_) WriteLine(text);
}

// The counter, a space and CR LF, copied straight while the block has room.
void RedirectedOutput::WriteCounter(std::string_view number) {
  if (quiet_) return;
  if (heldBytes_ + number.size() + CounterLineEnd.size() > BlockBytes) {
    Write(number);
    Write(CounterLineEnd);
    return;
  }
  char* out = block_.get() + heldBytes_;
  std::memcpy(out, number.data(), number.size());
  std::memcpy(out + number.size(), CounterLineEnd.data(), CounterLineEnd.size());
  heldBytes_ += number.size() + CounterLineEnd.size();
}

// The redirected lines of the whole counters from `first` on. Up to the
// next multiple of a hundred they differ in their last two digits only (in
// the last one below 10, where the sign comes before it).
void RedirectedOutput::WriteCounterRun(CountText& counter, uint64_t first, size_t count) {
  if (quiet_) return;
  for (uint64_t value = first, end = first + count; value < end;) {
    counter.Take(static_cast<double>(value));
    int changing = value < 10 ? 1 : 2;
    uint64_t cycle = changing == 1 ? 10 : 100;
    uint64_t same = std::min(cycle - value % cycle, end - value);
    WriteCountersDifferingInLastDigits(counter.text(), static_cast<int>(same), changing);
    value += same;
  }
}

// The lines of `count` counters from `number` on, which differ in their
// last `changing` digits only: the first is written, taken once into
// `line`, and each other one is a copy of that with its digits put in.
// Reading back bytes just written holds a processor up; reading `line`
// again and again does not. The copies are CounterCopyBytes long; the room
// after the block takes what spills over past the last line.
// REQUIRES: `changing` 1 or 2 and no more
// digits than `number` has; the last of the counts has as many digits.
void RedirectedOutput::WriteCountersDifferingInLastDigits(std::string_view number, int count, int changing) {
  size_t lineLength = number.size() + CounterLineEnd.size();
  size_t bytes = static_cast<size_t>(count) * lineLength;
  size_t digitsAt = number.size() - static_cast<size_t>(changing);
  int start = changing == 1 ? number.back() - '0' : (number[digitsAt] - '0') * 10 + number.back() - '0';
  auto putDigits = [&](char* line, int value) {
    const char* digits = DigitPairs.data() + 2 * value;
    if (changing == 1) {
      line[digitsAt] = digits[1];
    } else {
      std::memcpy(line + digitsAt, digits, 2);
    }
  };
  if (heldBytes_ + bytes > BlockBytes) {
    for (int i = 0; i < count; ++i) {
      char line[CounterCopyBytes];
      std::memcpy(line, number.data(), number.size());
      putDigits(line, start + i);
      std::memcpy(line + number.size(), CounterLineEnd.data(), CounterLineEnd.size());
      Write(std::string_view(line, lineLength));
    }
    return;
  }
  char* out = block_.get() + heldBytes_;
  std::memcpy(out, number.data(), CountText::Capacity);
  std::memcpy(out + number.size(), CounterLineEnd.data(), CounterLineEnd.size());
  char line[CounterCopyBytes];
  std::memcpy(line, out, CounterCopyBytes);
  for (int i = 1; i < count; ++i) {
    char* next = out + static_cast<size_t>(i) * lineLength;
    std::memcpy(next, line, CounterCopyBytes);
    putDigits(next, start + i);
  }
  heldBytes_ += bytes;
}

void RedirectedOutput::Flush() {
  if (heldBytes_ == 0) return;
  terminal_.Write(std::string_view(block_.get(), heldBytes_));
  heldBytes_ = 0;
}

}  // namespace kestro
