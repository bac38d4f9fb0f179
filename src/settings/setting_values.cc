#include "settings/setting_values.h"

#include "runtime/text.h"

namespace kestro {

std::string ReadValue(std::string_view text, bool& value) {
  Text word = ToUpper(text);
  if (word != "YES" && word != "NO") return "is neither yes nor no";
  value = word == "YES";
  return "";
}

std::string ReadValue(std::string_view text, std::string& value) {
  value = text;
  return "";
}

}  // namespace kestro
