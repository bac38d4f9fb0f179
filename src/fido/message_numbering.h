// SPDX-License-Identifier: GPL-2.0-or-later
// The numbering of stored messages: a new message takes the number one above
// the highest among the N.MSG files of the netmail directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "dosfs/directory_lookup.h"
#include "runtime/text.h"

namespace kestro {

class FileTable;

// The most names HighestMessageNumber looks at.
inline constexpr int MaxNamesExamined = 30000;
// The highest number a stored message can have: numbers are 16-bit signed.
inline constexpr int16_t LastMessageNumber = 32767;

// The highest message number among the stored messages (*.MSG) of
// `netmailDir`, 0 when there is none or the directory is missing. The
// pattern is netmailDir + "\*.MSG" exactly, so a directory written with a
// trailing backslash is looked up with a doubled one. A name counts for the
// number that ParseNumber reads from the part before its first "." (12AB.MSG
// is 12, README.MSG 0), converted with ToInt16; values of 0 and below never
// raise the result. At most MaxNamesExamined names are looked at, in the
// lookup's order. Failures (a refused pattern; "Overflow" for a number beyond
// 16 bits) are reported in module FIDO.
int16_t HighestMessageNumber(DirectoryLookup& lookup, std::string_view netmailDir);

// The number a stored message's name `name` (such as 12.MSG) counts for:
// the part before its first "." read with ParseNumber and ToInt16, so
// 0042.MSG is 42, 12AB.MSG 12 and README.MSG 0. "Overflow" beyond 16 bits.
int16_t MessageNumberOf(std::string_view name);

// The numbers of the stored messages that one run writes into a netmail
// directory. The directory is listed for the first message only: its
// highest number (HighestMessageNumber) and every name it holds
// (DirectoryLookup::NamesTaken). Each later message takes the number after
// the one written last, which is what a fresh listing would give while the
// directory holds fewer than MaxNamesExamined names and nothing else adds
// to it. A number whose name the listing held, or whose file appeared
// since (the link never replaces it), is passed over for the next one.
class MessageNumbering {
 public:
  MessageNumbering(FileTable& files, DirectoryLookup& lookup);

  // Writes `bytes` as the next stored message of `netmailDir` (named
  // netmailDir + "\N.MSG"), whole or not at all, and returns its number. A
  // directory other than the last one asked for is listed afresh. Failures
  // are reported in module FIDO: those of HighestMessageNumber, "Overflow"
  // when no number is left up to 32767, and those of creating the file
  // ("Path not found" for a missing directory).
  int16_t WriteNext(std::string_view netmailDir, std::string_view bytes);

 private:
  void ListDirectory(std::string_view netmailDir);

  FileTable& files_;
  DirectoryLookup& lookup_;
  bool listed_ = false;
  Text listedDirectory_;
  NameSet taken_;
  // The highest number listed, then the number written last.
  int16_t last_ = 0;
};

}  // namespace kestro
