// SPDX-License-Identifier: GPL-2.0-or-later
#include "ftn/ftn_address.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Checks the text form of FTN addresses in both directions, and the rule for which zones Kestro
// can answer. Each row of the first table gives a text, the address ParseAddress must make of it
// and the text AddressText must write back; a text to be refused carries std::nullopt. The
// answering rule has its own table of bare zone numbers.
struct AddressCase {
  const char* text;
  std::optional<FtnAddress> parsed;
  const char* written;  // AddressText, when parsed
};

// 32767 is taken and 32768 refused. Writing back drops leading zeros and a point of 0, so
// 002:0250/010 comes out as 2:250/10.
const AddressCase AddressCases[] = {
    {"1:106/5@fidonet", FtnAddress{1, 106, 5, 0}, "1:106/5"},
    {"2:5020/7.1@fidonet", FtnAddress{2, 5020, 7, 1}, "2:5020/7.1"},
    {"2:5020/7.0", FtnAddress{2, 5020, 7, 0}, "2:5020/7"},
    {"2:250/101", FtnAddress{2, 250, 101, 0}, "2:250/101"},
    {"32767:32767/32767.32767@x", FtnAddress{32767, 32767, 32767, 32767}, "32767:32767/32767.32767"},
    {"0:0/0", FtnAddress{0, 0, 0, 0}, "0:0/0"},
    {"002:0250/010", FtnAddress{2, 250, 10, 0}, "2:250/10"},
    {"32768:1/1", std::nullopt, ""},
    {"1:1/32768", std::nullopt, ""},
    {"1:1/1.32768", std::nullopt, ""},
    {"1:1/99999999999999999999", std::nullopt, ""},
    {"", std::nullopt, ""},
    {"@fidonet", std::nullopt, ""},
    {"1:106", std::nullopt, ""},
    {"106/5", std::nullopt, ""},
    {":106/5", std::nullopt, ""},
    {"1:/5", std::nullopt, ""},
    {"1:106/", std::nullopt, ""},
    {"1:106/5.", std::nullopt, ""},
    {"-1:106/5", std::nullopt, ""},
    {"1:+106/5", std::nullopt, ""},
    {"1:106/5 (n/a or busy)", std::nullopt, ""},
    {"1:106/5,2:5030/1", std::nullopt, ""},
    {"1:106/5.1.2", std::nullopt, ""},
};

TEST(FtnAddressTest, ParsesZoneNetNodePointUpToTheDomain) {
  for (const auto& row : AddressCases) {
    SCOPED_TRACE(row.text);
    std::optional<FtnAddress> parsed = ParseAddress(row.text);
    EXPECT_EQ(parsed, row.parsed);
    if (parsed) {
      EXPECT_EQ(AddressText(*parsed), row.written);
    }
  }
}

// The first decimal digit decides, not the size of the number: 69 and 600 pass, 70 and 80 do not.
TEST(FtnAddressTest, KestroAnswersZonesWhoseFirstDigitIsOneToSix) {
  const struct {
    int zone;
    bool answerable;
  } rows[] = {{0, false}, {1, true}, {6, true}, {7, false}, {9, false}, {10, true},
              {69, true}, {70, false}, {80, false}, {600, true}, {32767, true}};
  for (const auto& row : rows) {
    EXPECT_EQ(KestroCanAnswer(FtnAddress{row.zone, 1, 1, 0}), row.answerable) << "zone " << row.zone;
  }
}

}  // namespace
}  // namespace kestro
