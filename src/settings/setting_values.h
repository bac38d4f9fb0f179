// How the value of a setting is read, one overload for each type a member
// of Settings may have. Each takes the value as written (blanks around it
// already cut, never empty) and returns what is wrong with it in words,
// such as: is neither yes nor no; or the empty text when `value` was set.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace kestro {

// yes or no, in any case.
std::string ReadValue(std::string_view text, bool& value);
// Any text, kept as written.
std::string ReadValue(std::string_view text, std::string& value);
// A path, and after blanks a domain: one word, letters, digits, "-" and "_".
std::string ReadValue(std::string_view text, NodelistSetting& value);
// answer or skip, in any case.
std::string ReadValue(std::string_view text, UnlistedSystems& value);

}  // namespace kestro
