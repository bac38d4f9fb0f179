// The numbering of stored messages: a new message takes the number one above
// the highest among the N.MSG files of the netmail directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "dosfs/directory_lookup.h"

namespace kestro {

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

}  // namespace kestro
