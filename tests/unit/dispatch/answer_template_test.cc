// SPDX-License-Identifier: GPL-2.0-or-later
#include "dispatch/answer_template.h"

#include <gtest/gtest.h>

#include "helpers/failure_capture.h"
#include "platform/dos_messages.h"

namespace kestro {
namespace {

// Values are given by position: sysop, system, location, address, date. The rows below rely on
// that order, so a reordered struct would fill the wrong placeholders.
const TemplateValues Known{"Anna Listed", "Grey Box", "Hamburg", "2:240/1", "12-25-2026"};

// A placeholder needs both @ signs and its exact lower-case name. In "@@sysop@" the first @ stays
// as text and the second opens the placeholder.
TEST(AnswerTemplateTest, FillsEachKnownPlaceholderAndLeavesTheRest) {
  const struct {
    std::string_view body;
    // An empty optional, written as std::nullopt or {}, leaves its placeholder in the text.
    TemplateValues values;
    std::string filled;
  } rows[] = {
      {"Hello @sysop@ of @system@ in @location@ (@address@), @date@.\r\n", Known,
       "Hello Anna Listed of Grey Box in Hamburg (2:240/1), 12-25-2026.\r\n"},
      {"@sysop@@sysop@", Known, "Anna ListedAnna Listed"},
      {"mail me@home, @@sysop@ @SYSOP@ @sysop @unknown@", Known, "mail me@home, @Anna Listed @SYSOP@ @sysop @unknown@"},
      {"Hello @sysop@ of @system@.", {"FIDO SYSOP", std::nullopt, std::nullopt, "1:1/1", "x"},
       "Hello FIDO SYSOP of @system@."},
      // A value is never searched again.
      {"@sysop@ @system@", {"@system@", "Box", std::nullopt, std::nullopt, std::nullopt}, "@system@ Box"},
      {"@sysop@", {std::string(100, 'N'), {}, {}, {}, {}}, std::string(MaxTemplateValueLength, 'N')},
      {"", Known, ""},
      {"@", Known, "@"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    EXPECT_EQ(FillTemplate(row.body, row.values), row.filled);
  }
}

// A name from a list or a log is code page text; an answer in UTF-8 gets it
// in UTF-8, a code page answer as it stands.
TEST(AnswerTemplateTest, AValueTakesTheCharsetOfTheAnswer) {
  TemplateValues values{"J\x81rgen K\x94hler", {}, {}, {}, {}};
  EXPECT_EQ(FillTemplate("Gr\xc3\xbc\xc3\x9f dich, @sysop@!", values), "Gr\xc3\xbc\xc3\x9f dich, J\xc3\xbcrgen K\xc3\xb6hler!");
  // A pure ASCII body counts as a code page answer, so the name's bytes pass through unchanged.
  EXPECT_EQ(FillTemplate("Hello @sysop@!", values), "Hello J\x81rgen K\x94hler!");
  // Byte 0x81 cannot begin a UTF-8 sequence, so this body is taken as code page text.
  EXPECT_EQ(FillTemplate("Gr\x81\xe1 dich, @sysop@!", values), "Gr\x81\xe1 dich, J\x81rgen K\x94hler!");
}

TEST(AnswerTemplateTest, AnAnswerThatOutgrowsATextStopsAsATooLongAnswerDoes) {
  // The body itself stays within MaxTextLength; only replacing each 7-byte placeholder with a
  // longer name passes the limit.
  std::string body;
  while (body.size() + 7 <= static_cast<size_t>(MaxTextLength)) body += "@sysop@";
  TemplateValues longName{std::string(40, 'N'), {}, {}, {}, {}};
  EXPECT_EQ(testing::FailureMessageOf([&] { (void)FillTemplate(body, longName); }), msg::IllegalFunctionCall);
}

}  // namespace
}  // namespace kestro
