// The shared conversions: trimming, the whole-number and the decimal reader, the ASCII case rule.
#include <string>
#include <gtest/gtest.h>
#include "platform/SysUtils.h"

namespace {

// The string starts with a NUL, so its length of 6 is given explicitly. The input made only of
// such codes must trim to nothing.
TEST(Trim, RemovesCodesUpToBlankAtBothEnds) {
  const std::string Controls = std::string("\0\t\r\n \x1F", 6);
  EXPECT_EQ(TrimView(Controls + "a b" + Controls), "a b");
  EXPECT_EQ(Trim(Controls + "a b" + Controls), "a b");
  EXPECT_EQ(TrimView(Controls), "");
  EXPECT_EQ(TrimView(""), "");
  // \x21 is code 33, the lowest that is kept, and is itself an exclamation mark, hence two in the
  // result.
  EXPECT_EQ(TrimView("\x21!\xA0"), "!!\xA0") << "codes above 32 stay, Latin-1 included";
}

TEST(UpperAscii, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(UpperAscii('a'), 'A');
  EXPECT_EQ(UpperAscii('z'), 'Z');
  EXPECT_EQ(UpperAscii('W'), 'W');
  // The first four are the direct neighbours of a to z and A to Z, where a range wrong by one
  // would show. The last two are negative where char is signed.
  for (const char C : {'`', '{', '@', '[', '1', ' ', '\xE9', '\xFF'})
    EXPECT_EQ(UpperAscii(C), C) << int(static_cast<unsigned char>(C));
}

struct TIntCase {
  const char* Text;
  bool Valid;
  int32_t Value;
};

TEST(TryStrToInt, Table) {
  // A leading zero does not mean octal, and $ or x starts a hexadecimal number: $1F is 16 + 15 =
  // 31. $80000000 is 2147483648, one above the largest value, and is refused instead of wrapping
  // to a negative. Blanks may lead but not follow, and a tab is not accepted.
  const TIntCase Cases[] = {
      {"0", true, 0},
      {"011303000", true, 11303000},
      {"  42", true, 42},
      {"-7", true, -7},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"000000000000000000000000012", true, 12},
      {"99999999999999999999", false, 0},
      {"$1F", true, 31},
      {"x10", true, 16},
      {"0XfF", true, 255},
      {"-$10", true, -16},
      {"$80000000", false, 0},
      {"42 ", false, 0},
      {"4 2", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"\t1", false, 0},
      {"1.0", false, 0},
  };
  for (const TIntCase& C : Cases) {
    int32_t Value = -999;
    EXPECT_EQ(TryStrToInt(C.Text, Value), C.Valid) << '"' << C.Text << '"';
    // The value is checked only after a success; what a failed call leaves in it is not laid down
    // here.
    if (C.Valid) {
      EXPECT_EQ(Value, C.Value) << '"' << C.Text << '"';
    }
    // No valid row has the value -1, so that result can only be the default.
    EXPECT_EQ(StrToIntDef(C.Text, -1), C.Valid ? C.Value : -1) << '"' << C.Text << '"';
  }
}

struct TDecimalCase {
  const char* Text;
  bool Strict;  // read by the strict syntax
  bool Lenient; // read by the lenient syntax
  double Value; // what both read, where they do
};

TEST(TryReadDecimal, StrictAndLenientSyntax) {
  // The lenient syntax forgives a point without digits and an unfinished exponent, so "1e" is 1.
  // Both refuse surrounding blanks, a comma and 1e400, which exceeds the range of a double.
  const TDecimalCase Cases[] = {
      {"19.2", true, true, 19.2},
      {"-0.5", true, true, -0.5},
      {"+3", true, true, 3},
      {"118.", true, true, 118},
      {".5", true, true, 0.5},
      {"1e3", true, true, 1000},
      {"1.5E-1", true, true, 0.15},
      {"2e+2", true, true, 200},
      {".", false, true, 0},
      {"-.", false, true, 0},
      {"1e", false, true, 1},
      {"1e+", false, true, 1},
      {".e5", false, true, 0},
      {"", false, false, 0},
      {"+", false, false, 0},
      {"e5", false, false, 0},
      {"1,5", false, false, 0},
      {" 1", false, false, 0},
      {"1 ", false, false, 0},
      {"1e400", false, false, 0},
      {"0x10", false, false, 0},
  };
  for (const TDecimalCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    double Strict = -1, Lenient = -1;
    EXPECT_EQ(TryReadDecimal(C.Text, '.', TDecimalSyntax::Strict, Strict), C.Strict);
    EXPECT_EQ(TryReadDecimal(C.Text, '.', TDecimalSyntax::Lenient, Lenient), C.Lenient);
    if (C.Strict) {
      EXPECT_DOUBLE_EQ(Strict, C.Value);
    }
    if (C.Lenient) {
      EXPECT_DOUBLE_EQ(Lenient, C.Value);
    }
  }
}

TEST(TryStrToFloat, ReadsTheLocaleSeparatorBetweenBlanks) {
  // The separator is global state, so it is put back at the end for the tests that run later. The
  // EXPECT checks do not leave the function on failure, so that last line is still reached.
  const char Saved = FormatSettings.DecimalSeparator;
  double Value = 0;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_TRUE(TryStrToFloat(" 1,25\t", Value));
  EXPECT_DOUBLE_EQ(Value, 1.25);
  EXPECT_FALSE(TryStrToFloat("1.25", Value));
  EXPECT_FALSE(TryStrToFloat(",", Value)) << "the strict syntax needs a digit";
  FormatSettings.DecimalSeparator = '.';
  EXPECT_TRUE(TryStrToFloat("1.25", Value));
  // The lenient reader would take this as 1; the refusal shows that the strict syntax is in use.
  EXPECT_FALSE(TryStrToFloat("1e", Value));
  EXPECT_EQ(StrToFloatDef("x", 2), 2);
  FormatSettings.DecimalSeparator = Saved;
}

} // namespace
