// SPDX-License-Identifier: GPL-2.0-or-later
// The 16-bit words of FidoNet's binary formats (the stored message header,
// the packet header and its packed message): little-endian, two's
// complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace kestro {

// Appends the low 16 bits of `value`, low byte first.
inline void PutWord(Text& bytes, int value) {
  auto bits = static_cast<uint16_t>(value);
  bytes += static_cast<char>(bits & 0xFF);
  bytes += static_cast<char>(bits >> 8);
}

// The signed word at byte `offset` of `bytes`.
// REQUIRES: offset + 2 <= bytes.size().
inline int16_t WordAt(std::string_view bytes, size_t offset) {
  auto low = static_cast<unsigned char>(bytes[offset]);
  auto high = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

}  // namespace kestro
