// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/control_lines.h"

#include <cstdio>
#include <cstdlib>

namespace kestro {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence that starts with `lead`, and the lowest code
// point it may carry (a lower one is an overlong form); 0 for a byte that
// starts none.
struct Lead {
  size_t length;
  uint32_t lowest;
  uint32_t bits;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80) return {1, 0, byte};
  if ((byte & 0xE0) == 0xC0) return {2, 0x80, byte & 0x1Fu};
  if ((byte & 0xF0) == 0xE0) return {3, 0x800, byte & 0x0Fu};
  if ((byte & 0xF8) == 0xF0) return {4, 0x10000, byte & 0x07u};
  return {0, 0, 0};
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) return false;
  }
  return true;
}

}  // namespace

Text OriginAddressText(const MessageAddress& address) {
  Text text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" + std::to_string(address.node);
  if (address.point != 0) text.append(".").append(std::to_string(address.point));
  if (!address.domain.empty()) text.append("@").append(address.domain);
  return text;
}

Text MsgidText(const MessageAddress& origin, uint32_t serial) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", serial);
  return OriginAddressText(origin).append(" ").append(digits);
}

Text TzutcText(int utcOffsetMinutes) {
  int minutes = std::abs(utcOffsetMinutes);
  char text[8];
  std::snprintf(text, sizeof text, "%s%02d%02d", utcOffsetMinutes < 0 ? "-" : "", minutes / 60 % 100, minutes % 60);
  return text;
}

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    Lead lead = LeadOf(static_cast<unsigned char>(text[at]));
    if (lead.length == 0 || at + lead.length > text.size()) return false;
    uint32_t code = lead.bits;
    for (size_t i = 1; i < lead.length; ++i) {
      auto byte = static_cast<unsigned char>(text[at + i]);
      if (!IsContinuation(byte)) return false;
      code = code << 6 | (byte & 0x3Fu);
    }
    if (code < lead.lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += lead.length;
  }
  return true;
}

Text ChrsText(std::string_view text, std::string_view legacy) {
  if (!IsAscii(text) && IsUtf8(text)) return "UTF-8 4";
  return legacy.empty() ? Text() : Text(legacy) + " 2";
}

std::vector<Text> AnswerControlLines(const StoredMessage& message, const KludgeFacts& facts) {
  std::vector<Text> lines = {"MSGID: " + MsgidText(message.origin, facts.serial), "PID: " + facts.programId,
                             "TZUTC: " + TzutcText(facts.utcOffsetMinutes)};
  Text chrs = ChrsText(TrimBoth(message.subject) + message.body, facts.legacyCharset);
  if (!chrs.empty()) lines.push_back("CHRS: " + chrs);
  return lines;
}

}  // namespace kestro
