// SPDX-License-Identifier: GPL-2.0-or-later
#include "fido/stored_message_reader.h"

#include <algorithm>
#include <array>

#include "fido/stored_message.h"
#include "fido/words.h"
#include "runtime/text.h"

namespace kestro {
namespace {

// Decodes the bytes of a stored message file and, separately, judges whether they have the shape
// of one. ReadStoredMessage asks only for a whole header, then cuts the texts out with FieldAt and
// the numbers with HeaderWord. StoredMessageShapeProblem is stricter, also wanting a NUL in each
// text field and a date that HasForm accepts, so bytes that can be read may still have a problem.
// Both test the length before using the helpers, which rely on the header being complete.
Text FieldAt(std::string_view bytes, int offset, int size) {
  std::string_view field = bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
  return Text(field.substr(0, field.find('\0')));
}

// The index-th word of the header's word area.
int16_t HeaderWord(std::string_view bytes, int index) {
  // Each word takes two bytes: index 11, the attribute, is at 164 + 22 = 186.
  return WordAt(bytes, static_cast<size_t>(stored_header::Words + 2 * index));
}

constexpr std::array<std::string_view, 7> DayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

template <size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// `date` against a form: '9' a digit, '#' a digit or a space, "MMM" a month
// name, "WWW" a day name, every other character itself.
bool HasForm(std::string_view date, std::string_view form) {
  if (date.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    bool fits = false;
    if (form[i] == 'M' || form[i] == 'W') {
      std::string_view word = date.substr(i, 3);
      fits = form[i] == 'M' ? IsOneOf(word, MonthNames) : IsOneOf(word, DayNames);
      // A name covers three characters of the form; the loop's own step adds the third. The equal
      // sizes checked above keep the three-byte `word` complete.
      i += 2;
    } else if (form[i] == '9') {
      fits = IsDigitByte(date[i]);
    } else if (form[i] == '#') {
      fits = date[i] == ' ' || IsDigitByte(date[i]);
    } else {
      fits = date[i] == form[i];
    }
    if (!fits) return false;
  }
  return true;
}

struct TextField {
  const char* name;
  int offset;
  int size;
};

// The order decides which field is reported when several lack their NUL.
constexpr TextField TextFields[] = {
    {"from-name", stored_header::FromName, stored_header::NameSize},
    {"to-name", stored_header::ToName, stored_header::NameSize},
    {"subject", stored_header::Subject, stored_header::SubjectSize},
    {"date", stored_header::DateTime, stored_header::DateTimeSize},
};

}  // namespace

std::optional<StoredMessageFields> ReadStoredMessage(std::string_view bytes) {
  if (bytes.size() < static_cast<size_t>(StoredHeaderSize)) return std::nullopt;
  StoredMessageFields fields;
  fields.fromName = FieldAt(bytes, stored_header::FromName, stored_header::NameSize);
  fields.toName = FieldAt(bytes, stored_header::ToName, stored_header::NameSize);
  fields.subject = FieldAt(bytes, stored_header::Subject, stored_header::SubjectSize);
  fields.dateTime = FieldAt(bytes, stored_header::DateTime, stored_header::DateTimeSize);
  // The entries follow the header's word order, with nullptr for the four words of the zero area,
  // which are skipped. The assertion below catches a wrong count but not two entries swapped.
  int16_t* const words[] = {&fields.timesRead, &fields.destNode, &fields.origNode, &fields.cost,
                            &fields.origNet,   &fields.destNet,  nullptr,          nullptr,
                            nullptr,           nullptr,          &fields.replyTo,  &fields.attribute,
                            &fields.nextReply};
  static_assert(std::size(words) == stored_header::WordCount);
  for (int i = 0; i < stored_header::WordCount; ++i) {
    if (words[i] != nullptr) *words[i] = HeaderWord(bytes, i);
  }
  // NULs in the text are kept here; TextBeforeNul does the cutting for display.
  fields.text = Text(bytes.substr(StoredHeaderSize));
  return fields;
}

std::string StoredMessageShapeProblem(std::string_view bytes) {
  if (bytes.size() < static_cast<size_t>(StoredHeaderSize)) {
    return std::to_string(bytes.size()) + " bytes, shorter than the " + std::to_string(StoredHeaderSize) +
           "-byte header of a stored message";
  }
  for (const TextField& field : TextFields) {
    std::string_view inField = bytes.substr(static_cast<size_t>(field.offset), static_cast<size_t>(field.size));
    if (inField.find('\0') == std::string_view::npos) {
      return std::string("no stored message: no NUL ends its ") + field.name + " field";
    }
  }
  Text date = FieldAt(bytes, stored_header::DateTime, stored_header::DateTimeSize);
  // Both forms are 19 characters long, filling the 20-byte field up to its NUL, so the length
  // cannot tell them apart and each is tried in full.
  if (!HasForm(date, "#9 MMM 99  99:99:99") && !HasForm(date, "WWW #9 MMM 99 99:99")) {
    return "no stored message: its date is in neither form of FTS-0001";
  }
  return "";
}

// The result is a view into the caller's bytes and lasts only as long as they do. Without a NUL,
// find gives npos and the whole text is returned.
std::string_view TextBeforeNul(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace kestro
