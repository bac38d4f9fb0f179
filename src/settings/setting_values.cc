#include "settings/setting_values.h"

#include "runtime/text.h"

namespace kestro {

std::string ReadValue(std::string_view text, bool& value) {
  Text word = ToUpper(text);
  if (word != "YES" && word != "NO") return "is neither yes nor no";
  value = word == "YES";
  return "";
}

std::string ReadValue(std::string_view text, int& value) {
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || number > MaxSettingNumber) return "is not a whole number from 1 to 99999";
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > MaxSettingNumber) return "is not a whole number from 1 to 99999";
  value = number;
  return "";
}

std::string ReadValue(std::string_view text, std::string& value) {
  value = text;
  return "";
}

}  // namespace kestro
