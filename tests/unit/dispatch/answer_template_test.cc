#include "dispatch/answer_template.h"

#include <gtest/gtest.h>

#include "helpers/failure_capture.h"
#include "platform/dos_messages.h"

namespace kestro {
namespace {

const TemplateValues Known{"Anna Listed", "Grey Box", "Hamburg", "2:240/1", "12-25-2026"};

TEST(AnswerTemplateTest, FillsEachKnownPlaceholderAndLeavesTheRest) {
  const struct {
    std::string_view body;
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

TEST(AnswerTemplateTest, AnAnswerThatOutgrowsATextStopsAsATooLongAnswerDoes) {
  std::string body;
  while (body.size() + 7 <= static_cast<size_t>(MaxTextLength)) body += "@sysop@";
  TemplateValues longName{std::string(40, 'N'), {}, {}, {}, {}};
  EXPECT_EQ(testing::FailureMessageOf([&] { (void)FillTemplate(body, longName); }), msg::IllegalFunctionCall);
}

}  // namespace
}  // namespace kestro
