// SPDX-License-Identifier: GPL-2.0-or-later
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "helpers/failure_capture.h"
#include "runtime/failure.h"

namespace kestro {
namespace {

using namespace std::string_literals;

using testing::FailureMessageOf;

// Every stop expected from the text operations in these tests carries this one message.
const std::string IllegalCall(msg::IllegalFunctionCall);

// The count is taken modulo 65536 and then read as signed: 32768 becomes -32768, 65537 becomes 1,
// and -32769 + 65536 gives 32767. WidenUntil below relies on this wrap to come to an end.
TEST(ToArgument16Test, KeepsTheLowSixteenBitsAsSigned) {
  struct Case {
    int64_t count;
    int16_t argument;
  } cases[] = {
      {0, 0},           {1, 1},          {32767, 32767}, {32768, -32768},
      {32769, -32767},  {65535, -1},     {65536, 0},     {65537, 1},
      {-1, -1},         {-32768, -32768}, {-32769, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToArgument16(c.count), c.argument) << "count " << c.count;
  }
}

// The s suffix matters wherever a text holds zero bytes. A plain literal would be measured up to
// its first zero byte, and "\0\0" would count as empty.
TEST(TextLengthTest, CountsEveryByte) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("\0\0"s), 2);
  EXPECT_EQ(TextLength(std::string(MaxTextLength, 'x')), MaxTextLength);
}

// Neither case nor trailing spaces are forgiven, and a zero byte is a byte like others, so "a\0"
// differs from "a".
TEST(TextEqualsTest, ComparesLengthAndBytesExactly) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"YES", "YES", true},   {"YES", "YES ", false}, {"yes", "YES", false},
      {"", "", true},         {"", " ", false},       {"a\0b"s, "a\0b"s, true},
      {"a\0b"s, "a\0c"s, false}, {"a\0"s, "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextEquals(c.a, c.b), c.equal) << '"' << c.a << "\" \"" << c.b << '"';
  }
}

// 16384 + 16383 is exactly MaxTextLength, 32767, and must still succeed; one byte more stops the
// call instead of cutting the text. An empty operand adds nothing, so a full text joined with ""
// is allowed on either side.
TEST(ConcatTextTest, JoinsUpToTheLimitAndStopsPastIt) {
  std::string full(MaxTextLength, 'x');
  EXPECT_EQ(ConcatText(full, ""), full);
  EXPECT_EQ(ConcatText("", full), full);
  EXPECT_EQ(ConcatText(std::string(16384, 'a'), std::string(16383, 'b')).size(),
            size_t{MaxTextLength});
  EXPECT_EQ(ConcatText("a\0"s, "\0b"s), "a\0\0b"s);
  EXPECT_EQ(FailureMessageOf([&] { ConcatText(full, "y"); }), IllegalCall);
  EXPECT_EQ(FailureMessageOf([&] { ConcatText("y", full); }), IllegalCall);
  EXPECT_EQ(FailureMessageOf([&] { ConcatText(full, full); }), IllegalCall);
}

// The order of the rules shows where two apply at once. An empty s gives 0 even with start 0. Next
// a start below 1 stops, even when t is empty. A start past the end gives 0, so start 4 in "abc"
// with an empty t is 0 and not 4. After that an empty t is found at start itself. Positions count
// from 1 in the whole of s, not from start: "ab" from 2 in "abab" is 3.
TEST(FindTextTest, AppliesItsRulesInOrder) {
  struct Case {
    int16_t start;
    std::string s, t;
    int16_t position;  // unless it stops
    std::string stops;
  } cases[] = {
      {1, "", "", 0, ""},
      {0, "", "a", 0, ""},  // an empty s decides before start does
      {-32768, "", "", 0, ""},
      {0, "abc", "a", 0, IllegalCall},
      {-32768, "abc", "", 0, IllegalCall},
      {1, "abc", "", 1, ""},
      {3, "abc", "", 3, ""},
      {4, "abc", "", 0, ""},
      {4, "abc", "c", 0, ""},
      {32767, "abc", "a", 0, ""},
      {1, "abc", "c", 3, ""},
      {3, "abc", "c", 3, ""},
      {2, "abab", "ab", 3, ""},
      {1, "abab", "ab", 1, ""},
      {1, "ab", "abc", 0, ""},
      {2, "abc", "bcd", 0, ""},
      {1, "sysop: x", "SysOp:", 0, ""},
      {1, "x SysOp: y", "SysOp:", 3, ""},
      {1, "a\0b\0c"s, "\0c"s, 4, ""},
      {1, "aaab", "aab", 2, ""},
      {1, "abc ", " ", 4, ""},
  };
  for (const Case& c : cases) {
    // -1 is no position in the table, so a call that left the result unset could not pass for "not
    // found", which is 0.
    int16_t position = -1;
    std::string stops = FailureMessageOf([&] { position = FindText(c.start, c.s, c.t); });
    EXPECT_EQ(stops, c.stops) << c.start << " \"" << c.s << "\" \"" << c.t << '"';
    if (c.stops.empty()) {
      EXPECT_EQ(position, c.position) << c.start << " \"" << c.s << "\" \"" << c.t << '"';
    }
  }
}

// Marks of every length up to past two words, each behind copies of it with
// one byte changed (the first, the last, each one between): only the whole
// mark is found, wherever it ends. Marks that begin with digits, spaces and
// colons (as own-net texts such as "2:250/" do) or hold nothing else, too.
TEST(FindTextTest, FindsOnlyTheWholeMarkOfAnyLength) {
  for (std::string front : {"", "2:5 ", "0123456789: 0123456789: "}) {
    for (size_t length = 1; length <= 20; ++length) {
      std::string mark = front;
      for (char letter = 'A'; mark.size() < length; ++letter) mark += letter;
      // The front may be longer than the wanted length, so the mark is cut to size. The longest
      // front has 24 bytes, which leaves marks of digits, colons and spaces with no letter at all.
      mark.resize(length);
      std::string s = "-";
      for (size_t changed = 0; changed < length; ++changed) {
        std::string nearly = mark;
        // Neither "*" nor the "-" between the copies occurs in a mark, so no altered copy can
        // match and no match can run across two of them. The first true match must be the mark
        // appended at the end.
        nearly[changed] = '*';
        s += nearly + "-";
      }
      // With no tail the mark ends on the last byte of the text; the eight-byte tail leaves a full
      // word behind it. A search that compares several bytes at a time has to get both right.
      for (std::string tail : {"", "-", "--------"}) {
        std::string text = s + mark + tail;
        // s holds what precedes the mark, and positions count from 1, hence size + 1. For the mark
        // "A", s is "-*-" and the result is 4.
        EXPECT_EQ(FindText(text, mark), static_cast<int16_t>(s.size() + 1)) << mark << " in " << text;
        EXPECT_EQ(FindText(s + tail, mark), 0) << mark << " in " << s + tail;
      }
      // At length 1 the shortened text is empty, which has to give 0 as well.
      EXPECT_EQ(FindText(mark.substr(1), mark), 0) << mark << " in a text shorter than it";
    }
  }
}

// The last position, 32767, is also the largest int16_t, so position arithmetic has no room to
// spare here. "cd" begins on the final byte but cannot finish, and must not be matched past the
// end.
TEST(FindTextTest, FindsAtTheVeryEndOfALongestText) {
  std::string s(MaxTextLength - 2, 'a');
  s += "bc";
  EXPECT_EQ(FindText(s, "bc"), MaxTextLength - 1);
  EXPECT_EQ(FindText(MaxTextLength, s, "c"), MaxTextLength);
  EXPECT_EQ(FindText(s, "cd"), 0);
}

// One row shape for both cutting operations; LeftText has no start.
struct CutCase {
  std::string s;
  int16_t start;  // MidText only
  int16_t n;
  std::string result;
  std::string stops;
};

// A count beyond the text gives the whole text, but a negative one stops, even when the text is
// empty.
TEST(LeftTextTest, TakesTheFirstBytes) {
  CutCase cases[] = {
      {"abc", 0, 0, "", ""},
      {"abc", 0, 2, "ab", ""},
      {"abc", 0, 3, "abc", ""},
      {"abc", 0, 5, "abc", ""},
      {"abc", 0, 32767, "abc", ""},
      {"", 0, 0, "", ""},
      {"", 0, 4, "", ""},
      {"\0a\0"s, 0, 2, "\0a"s, ""},
      {"", 0, -1, "", IllegalCall},
      {"abc", 0, -1, "", IllegalCall},
      {"abc", 0, -32768, "", IllegalCall},
  };
  for (const CutCase& c : cases) {
    // A stop leaves result empty, so the rows that expect a stop list "" and the same comparison
    // serves both kinds.
    Text result;
    std::string stops = FailureMessageOf([&] { result = LeftText(c.s, c.n); });
    EXPECT_EQ(stops, c.stops) << '"' << c.s << "\" " << c.n;
    EXPECT_EQ(result, c.result) << '"' << c.s << "\" " << c.n;
  }
}

// Both arguments are checked before the length of s matters: an empty text still stops for start
// 0, and start 4 in "abc" stops with count -1 though it gives "" with count 1. A count reaching
// past the end is cut to what is left.
TEST(MidTextTest, TakesBytesFromAStart) {
  CutCase cases[] = {
      {"abc", 2, 1, "b", ""},
      {"abc", 2, 5, "bc", ""},
      {"abc", 1, 3, "abc", ""},
      {"abc", 3, 1, "c", ""},
      {"abc", 2, 0, "", ""},
      {"abc", 4, 1, "", ""},
      {"abc", 32767, 32767, "", ""},
      {"", 1, 5, "", ""},
      {"", 1, 0, "", ""},
      {"a\0b"s, 2, 2, "\0b"s, ""},
      {"abc", 0, 1, "", IllegalCall},
      {"abc", -32768, 1, "", IllegalCall},
      {"abc", 1, -1, "", IllegalCall},
      {"abc", 1, -32768, "", IllegalCall},
      {"", 0, 0, "", IllegalCall},
      {"", 1, -1, "", IllegalCall},
      {"abc", 4, -1, "", IllegalCall},
  };
  for (const CutCase& c : cases) {
    Text result;
    std::string stops = FailureMessageOf([&] { result = MidText(c.s, c.start, c.n); });
    EXPECT_EQ(stops, c.stops) << '"' << c.s << "\" " << c.start << ' ' << c.n;
    EXPECT_EQ(result, c.result) << '"' << c.s << "\" " << c.start << ' ' << c.n;
  }
}

// Here a start just past the end is still allowed and gives an empty text, while start 0 stops as
// it does in the form with a count.
TEST(MidTextTest, WithoutCountTakesTheRest) {
  std::string full(MaxTextLength, 'x');
  EXPECT_EQ(MidText("abc", 2), "bc");
  EXPECT_EQ(MidText("abc", 4), "");
  EXPECT_EQ(MidText(full, 1), full);
  EXPECT_EQ(MidText(full, MaxTextLength), "x");
  EXPECT_EQ(FailureMessageOf([] { MidText("abc", 0); }), IllegalCall);
}

// Only the space byte 0x20 is removed. Another blank at the edge, such as a tab, a CR or 0xA0,
// stays and shields the spaces behind it, so "\t x \t" comes back unchanged from all three.
TEST(TrimTest, RemovesSpacesOnly) {
  struct Case {
    std::string s, left, right, both;
  } cases[] = {
      {"  x  ", "x  ", "  x", "x"},
      {"    ", "", "", ""},
      {"", "", "", ""},
      {"x", "x", "x", "x"},
      {" a b ", "a b ", " a b", "a b"},
      {"\t x \t", "\t x \t", "\t x \t", "\t x \t"},
      {"\0 x \0"s, "\0 x \0"s, "\0 x \0"s, "\0 x \0"s},
      {" \r\n", "\r\n", " \r\n", "\r\n"},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimLeft(c.s), c.left) << '"' << c.s << '"';
    EXPECT_EQ(TrimRight(c.s), c.right) << '"' << c.s << '"';
    EXPECT_EQ(TrimBoth(c.s), c.both) << '"' << c.s << '"';
  }
}

// The character after "^" is the control byte with bit 0x40 flipped: 0x1B gives "[", 0x00 gives
// "@" and 0x7F gives "?". A caret in the text is not marked, so the shown form cannot be turned
// back for certain: "^A" may stand for byte 1 or for two characters.
TEST(CaretNotationTest, ShowsControlBytesVisiblyAndKeepsTheRest) {
  struct Case {
    std::string s;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"2:5020/7", "2:5020/7"},
      {"\0"s, "^@"},
      {"\x01", "^A"},
      {"\a\b\t", "^G^H^I"},
      {"\n\r", "^J^M"},
      {"\x1b]0;title\a", "^[]0;title^G"},
      {"\x1f", "^_"},
      {"\x7f", "^?"},
      {" ~", " ~"},
      {"^", "^"},
      {"\x80\x9b\xff", "\x80\x9b\xff"},  // code page letters, CSI 0x9B among them
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaretNotation(c.s), c.shown) << '"' << c.s << '"';
  }
}

// The letter table is checked by what it must be, not by a second copy of it:
// ASCII as ASCII, each code page letter pair folded one way, nothing folded
// twice, and a handful of pairs an operator's names hold.
TEST(ToUpperTest, FoldsEachLetterPairOnceAndLeavesEveryOtherByte) {
  int foldedHighBytes = 0;
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<unsigned char>(byte);
    unsigned char upper = UpperByte(b);
    // Folding must be settled after one pass; otherwise two texts could compare differently
    // depending on how often each was folded.
    EXPECT_EQ(UpperByte(upper), upper) << "byte " << byte << " folds twice";
    if (byte < 128) {
      // The ASCII half is checked in full: "a" to "z" move down by 32, so 97 becomes 65, and the
      // other bytes stay.
      EXPECT_EQ(upper, byte >= 'a' && byte <= 'z' ? byte - 32 : byte) << "byte " << byte;
      continue;
    }
    if (upper == b) continue;
    ++foldedHighBytes;
    // Only three pairs have an ASCII upper member.
    if (upper < 128) {
      EXPECT_TRUE(b == 0x98 || b == 0xA6 || b == 0xA7) << "byte " << byte;
    }
  }
  // The total catches a pair missing from the table or added to it, which the checks inside the
  // loop would let through. A deliberate change to the table has to change this number too.
  EXPECT_EQ(foldedHighBytes, 32);
  const unsigned char pairs[][2] = {
      {0x84, 0x8E}, {0x81, 0x9A}, {0x82, 0x90}, {0x94, 0x99},  // ä ü é ö
      {0xA4, 0xA5}, {0x87, 0x80}, {0x98, 'Y'},  {0xA6, 'A'},   // ñ ç ÿ ª
  };
  for (const auto& pair : pairs) EXPECT_EQ(UpperByte(pair[0]), pair[1]) << int{pair[0]};
  EXPECT_EQ(UpperByte(0xD0), 0xD0);  // the pair the table leaves out
  EXPECT_EQ(UpperByte(0xD1), 0xD1);
}

// ToUpper is UpperByte on every byte.
TEST(ToUpperTest, AgreesWithUpperByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  Text upper = ToUpper(all);
  // This has to be an ASSERT, because the loop below indexes upper by byte and would read past the
  // end of a shorter result.
  ASSERT_EQ(upper.size(), all.size());
  for (int byte = 0; byte < 256; ++byte) {
    // char may be signed, so without the cast a high byte such as 0x8E would compare as a negative
    // number.
    EXPECT_EQ(static_cast<unsigned char>(upper[byte]), UpperByte(static_cast<unsigned char>(byte))) << byte;
  }
}

TEST(ToUpperTest, KeepsLengthSpacesAndTheLeftOutPair) {
  EXPECT_EQ(ToUpper("abc{"), "ABC{");
  EXPECT_EQ(ToUpper("\x84\x8E\x98\xD0"), "\x8E\x8E\x59\xD0");
  EXPECT_EQ(ToUpper("\xD1"), "\xD1");
  EXPECT_EQ(ToUpper(""), "");
  EXPECT_EQ(ToUpper("a\0b"s), "A\0B"s);
  // The bytes just outside both letter ranges catch a bound that is off by one: "`" and "{"
  // enclose the small letters, "@" and "[" the capitals.
  EXPECT_EQ(ToUpper("`az{@AZ["), "`AZ{@AZ[");
  std::string padded = "  2:250/101  |j\x84rg   |  ";
  // Trimming and folding may be done in either order, since folding neither makes nor removes a
  // space.
  EXPECT_EQ(TrimBoth(ToUpper(padded)), ToUpper(TrimBoth(padded)));
}

// What a caller does without TextUntil: widen the piece one byte per step,
// counting in a wide integer and handing MidText the low 16 bits, until the
// piece ends in the delimiter.
Text WidenUntil(std::string_view s, int16_t start, char delimiter) {
  // The loop has no bound of its own. Once the piece stops growing without the delimiter, count
  // runs on to 32768, which ToArgument16 turns into -32768, and MidText stops with its failure.
  // That is how a missing delimiter ends here, and TextUntil must end the same way.
  for (int64_t count = 1;; ++count) {
    Text piece = MidText(s, start, ToArgument16(count));
    if (!piece.empty() && piece.back() == delimiter) {
      return piece.substr(0, piece.size() - 1);
    }
  }
}

// Position 18 of the line is the 2 of "2:250/101", and the text ends before the next comma; later
// commas play no part. A comma at the start itself gives an empty text. Without a delimiter from
// start onwards the call stops, and it does not return the rest.
TEST(TextUntilTest, EndsLikeTheWideningCaller) {
  const std::string fromLine = "+ 13:45:01  From 2:250/101, 1:2/3";
  struct Case {
    std::string s;
    int16_t start;
    char delimiter;
    std::string result;
    std::string stops;
  } cases[] = {
      {fromLine, 18, ',', "2:250/101", ""},
      {"+ 13:45:01  From ,x", 18, ',', "", ""},  // comma at the start
      {"abc,def,", 5, ',', "def", ""},
      {"abc,", 4, ',', "", ""},
      {"a\0b,"s, 1, ',', "a\0b"s, ""},
      {"a b", 1, ' ', "a", ""},
      {"ab\0c"s, 1, '\0', "ab", ""},
      {"abc", 1, ',', "", IllegalCall},        // the piece stops growing
      {"abc,", 5, ',', "", IllegalCall},       // start past the end
      {"short line", 18, ',', "", IllegalCall},
      {"", 1, ',', "", IllegalCall},
      {"abc,", 0, ',', "", IllegalCall},
      {"abc,", -32768, ',', "", IllegalCall},
  };
  for (const Case& c : cases) {
    Text result, widened;
    std::string stops = FailureMessageOf([&] { result = TextUntil(c.s, c.start, c.delimiter); });
    // Each row also runs the slow loop, so result and failure are checked against the behaviour
    // TextUntil replaces as well as against the table.
    std::string widenedStops =
        FailureMessageOf([&] { widened = WidenUntil(c.s, c.start, c.delimiter); });
    EXPECT_EQ(stops, c.stops) << '"' << c.s << "\" " << c.start;
    EXPECT_EQ(result, c.result) << '"' << c.s << "\" " << c.start;
    EXPECT_EQ(widenedStops, stops) << '"' << c.s << "\" " << c.start;
    EXPECT_EQ(widened, result) << '"' << c.s << "\" " << c.start;
  }
}

// The delimiter stands at 32767, the largest count that is still positive in 16 bits. One place
// further the widening loop would already have stopped.
TEST(TextUntilTest, ReachesADelimiterAtTheLastPossiblePosition) {
  std::string s(MaxTextLength - 1, 'x');
  s += ',';
  EXPECT_EQ(TextUntil(s, 1, ','), std::string(MaxTextLength - 1, 'x'));
  EXPECT_EQ(TextUntil(s, MaxTextLength, ','), "");
}

// Random byte texts against the text operations: each returns a result
// consistent with its inputs or stops with "Illegal function call"; nothing
// crashes or hangs. The engine's raw output is used, so every platform sees
// the same texts.
TEST(TextFuzzTest, ReturnsOrStopsWithIllegalFunctionCall) {
  std::mt19937 random(20240601);
  auto randomText = [&](size_t maxLength) {
    std::string text(random() % (maxLength + 1), '\0');
    // A small alphabet half of the time, so that searches find something.
    bool small = random() % 2 == 0;
    for (char& byte : text) {
      // The literal's four bytes include a zero byte and a space, and % 4 never picks the
      // terminator behind them.
      byte = static_cast<char>(small ? "ab\0 "[random() % 4] : random() % 256);
    }
    return text;
  };
  auto randomArgument = [&] { return static_cast<int16_t>(random() % 65536); };
  // Gives -2 to 21, which covers the values just below the first position and just past the end of
  // a 20-byte text, where the rules change.
  auto nearArgument = [&] { return static_cast<int16_t>(random() % 24) - 2; };
  for (int round = 0; round < 20000; ++round) {
    std::string s = randomText(round % 100 == 0 ? 2000 : 20);
    std::string t = randomText(4);
    // Start alternates by twos and count by threes, so within six rounds near and wide values meet
    // in all four combinations.
    int16_t start = round % 2 ? randomArgument() : nearArgument();
    int16_t count = round % 3 ? nearArgument() : randomArgument();
    std::string row = "round " + std::to_string(round);

    int16_t found = -1;
    std::string stops = FailureMessageOf([&] { found = FindText(start, s, t); });
    if (stops.empty()) {
      ASSERT_GE(found, 0) << row;
      if (found > 0) {
        // A match may not lie before start. The compare below takes 1 off because positions count
        // from 1 while std::string counts from 0.
        ASSERT_GE(found, start) << row;
        ASSERT_EQ(s.compare(found - 1, t.size(), t), 0) << row;
      }
    } else {
      ASSERT_EQ(stops, IllegalCall) << row;
    }

    Text piece;
    stops = FailureMessageOf([&] { piece = MidText(s, start, count); });
    if (stops.empty()) {
      ASSERT_LE(piece.size(), s.size()) << row;
      // An empty piece may come from a start far past the end, and std::string::compare throws
      // when its position is beyond the size.
      if (!piece.empty()) {
        ASSERT_EQ(s.compare(start - 1, piece.size(), piece), 0) << row;
      }
    } else {
      ASSERT_EQ(stops, IllegalCall) << row;
    }

    ASSERT_EQ(ToUpper(s).size(), s.size()) << row;
    ASSERT_EQ(ToUpper(ToUpper(s)), ToUpper(s)) << row;
  }
}

}  // namespace
}  // namespace kestro
