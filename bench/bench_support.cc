// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace kestro::bench {

namespace {

// Request lines come in this share of the log's lines.
constexpr unsigned RequestEvery = 100;

// The ordinary lines of a mailer log, after their 12-byte prefix; %u is
// replaced by a number.
constexpr const char* NoiseTexts[] = {
    "Waiting for call or event (%u sessions today)",
    "Dialing 2:5020/%u, 7-095-305-9452",
    "Busy, next try in %u s",
    "Modem init ATZ, reply OK, %u ms",
    "Event 3 started, ends %u:00, mail only",
    "Outbound scan: 15 packets, %u bytes, 4 file attaches",
    "Ring detected, answering after %u rings",
    "Connect 28800/ARQ/V34/LAPM/V42BIS on line %u",
    "Address 2:5020/%u@fidonet, The Black Cat BBS",
    "Location Moscow, phone 7-095-%u",
    "Using NodeMail 2.10/386, serial %u",
    "Received 0A3F%u.PKT (23817 bytes)",
    "CPS: 2291 (%u bytes), 87% efficiency",
    "End of session, 3 sent, 1 received, %u s online",
};
constexpr unsigned NoiseKinds = sizeof NoiseTexts / sizeof NoiseTexts[0];

// The prefix is always 12 bytes: flag, space, eight for the time, two spaces, so 16 leaves room
// for the terminator. Hours wrap after a day: second 90061 shows as 01:01:01.
std::string Prefixed(char flag, unsigned second, const std::string& text) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%c %02u:%02u:%02u  ", flag, second / 3600 % 24,
                second / 60 % 60, second % 60);
  return prefix + text;
}

// Only the first "%u" is replaced, by plain text search, so a bare "%" as in "87% efficiency"
// stays as written. The format must hold a "%u": without one, replace() throws.
std::string WithNumber(const char* format, unsigned number) {
  std::string text(format);
  std::string digits = std::to_string(number);
  size_t at = text.find("%u");
  return text.replace(at, 2, digits);
}

}  // namespace

std::vector<std::string> MailerLogLines(size_t count) {
  // The fixed seed, with an engine whose sequence the standard defines, makes the log repeatable.
  // Adding, dropping or reordering a draw changes all later lines.
  std::minstd_rand random(1);
  std::vector<std::string> lines;
  lines.reserve(count);
  unsigned second = 0;
  while (lines.size() < count) {
    second += random() % 60;
    // With 14 texts this draws 0 to 15: 14 gives the SysOp line, and 15 wraps round to text 1
    // below.
    unsigned pick = random() % (NoiseKinds + 2);
    if (pick == NoiseKinds) {
      lines.push_back(Prefixed(' ', second, "SysOp: John Smith"));
    } else if (random() % RequestEvery == 0) {
      // Both lines of a request carry the same time, and together they can overshoot `count` by
      // one.
      lines.push_back(Prefixed('*', second, "IMFILREQ 0A3F0C21.REQ (2 entries)"));
      lines.push_back(Prefixed('+', second, WithNumber("From 2:250/%u, 2 file(s) requested, 1 found",
                                                       random() % 400 + 1)));
    } else {
      lines.push_back(Prefixed(' ', second, WithNumber(NoiseTexts[pick % NoiseKinds], random() % 9000)));
    }
  }
  // Cuts that extra line, so the log may end on an IMFILREQ line with no From line.
  lines.resize(count);
  return lines;
}

std::string CrLfJoined(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined.append(line).append("\r\n");
  return joined;
}

// The address alone keeps entries distinct, as net, node and point are the mixed-radix digits of
// `number`, which must not be negative. 100000 gives net 461, node 667, point 16; below 6000 there
// is no point.
std::string PendingEntry(int number) {
  static constexpr int Nets[] = {5020, 5030, 201, 2426, 461, 221};
  int net = Nets[number % 6];
  int node = number / 6 % 1000 + 1;
  int point = number / 6000;
  // Appended piece by piece: GCC 12 warns falsely about "literal" + string.
  std::string entry = "2:";
  entry.append(std::to_string(net)).append("/").append(std::to_string(node));
  if (point > 0) entry.append(".").append(std::to_string(point));
  return entry.append("  |JOHN SMITH ").append(std::to_string(number % 97)).append("   |");
}

}  // namespace kestro::bench
