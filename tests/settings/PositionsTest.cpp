// Reading, normalising and formatting orbital positions; tidying names.
#include <cmath>
#include <gtest/gtest.h>
#include "settings/Options.h"

namespace {

// Expected is in degrees east from 0 up to 360, or UnreadablePosition when the text must be
// refused.
struct TParseCase {
  const char* Text;
  double Expected;
};

TEST(ParsePosition, Table) {
  // The last character gives the direction and the rest is the number. A letter other than E
  // counts as west, so 1.0Z becomes 360 - 1 = 359. A digit in that place is lost without turning
  // the angle, which is why 19.2 reads as 19.
  const TParseCase Cases[] = {
      {"19.2E", 19.2},
      {" 21.5W", 338.5},
      {"21.5 w", 338.5},
      {"19.2\xB0" "E", 19.2},
      {"\xB0" "21.5W", 338.5},
      {"1.0Z", 359.0},
      {"1.0S", 359.0},
      {"118.0", 118.0},  // the last character is the letter, so "118." is the number
      {"19.2", 19.0},
      {"180.0W", 180.0},
      {"360.0E", 0.0},
      {"0.0W", 0.0},
      {"54.85E", 54.85},
      {".5E", 0.5},
      {".E", 0.0},
      {"1E1E", 10.0},
      {"1eE", 1.0},      // an exponent without digits counts as 0
      {"19,2E", UnreadablePosition},
      {"abcE", UnreadablePosition},
      {"E", UnreadablePosition},
      {"-W", UnreadablePosition},
      {"21.5W\xB0", UnreadablePosition},
      {"", UnreadablePosition},      // nothing to read
      {"   ", UnreadablePosition},
      {"1e400E", UnreadablePosition}, // too large for a double
      {"1e19E", UnreadablePosition},  // beyond the turn-count limit: no meaningful direction
  };
  for (const TParseCase& C : Cases) {
    const double R = ParsePosition(C.Text);
    // The marker for unreadable text is compared exactly; computed angles get a tolerance for
    // rounding.
    if (C.Expected == UnreadablePosition)
      EXPECT_EQ(R, UnreadablePosition) << '"' << C.Text << '"';
    else
      EXPECT_NEAR(R, C.Expected, 1e-9) << '"' << C.Text << '"';
  }
}

// The same angle in both ranges: To360 runs from 0 to 360, To180 from above -180 up to and
// including 180.
struct TNormalizeCase {
  double Angle;
  double To360;
  double To180;
};

TEST(NormalizeAngle, Table) {
  // Whole turns are removed first: -9999 + 28 * 360 = 81, and 9999 - 27 * 360 = 279, which is -81
  // in the signed range. Half a turn comes out as 180 whatever its sign.
  const TNormalizeCase Cases[] = {
      {0, 0, 0},          {180, 180, 180},   {-180, 180, 180}, {360, 0, 0},
      {540, 180, 180},    {-540, 180, 180},  {720, 0, 0},      {181, 181, -179},
      {359.5, 359.5, -0.5}, {-90, 270, -90}, {-9999, 81, 81},  {9999, 279, -81},
      {-1e-20, 360, 0},   // a tiny negative angle: r + 360 rounds to 360
      {1e19, 280, -80},   // beyond the turn-count limit: still brought into range
      {-1e19, 80, 80},
  };
  for (const TNormalizeCase& C : Cases) {
    EXPECT_NEAR(NormalizeAngle360(C.Angle), C.To360, 1e-9) << C.Angle;
    EXPECT_NEAR(NormalizeAngle180(C.Angle), C.To180, 1e-9) << C.Angle;
  }
  // Values without a direction give 0 instead of passing NaN on.
  EXPECT_EQ(NormalizeAngle360(NAN), 0);
  EXPECT_EQ(NormalizeAngle180(INFINITY), 0);
}

struct TFormatCase {
  double Angle;
  const char* Expected;
};

class FormatPositionTest : public ::testing::Test {
protected:
  TFormatSettings Saved = FormatSettings;
  void TearDown() override { FormatSettings = Saved; }
};

TEST_F(FormatPositionTest, FullStopLocale) {
  FormatSettings.DecimalSeparator = '.';
  // West angles are shown by their distance from 0, so 338.5 becomes 21.5 W. The pattern drops a
  // leading zero, and halves round away from zero. An exact 0 or 360 has no letter, while 359.96
  // rounds to zero and gets E.
  const TFormatCase Cases[] = {
      {19.2, "19.2 E"}, {338.5, "21.5 W"}, {359.5, ".5 W"},  {0, ".0"},        {360, ".0"},
      {180, "180.0 E"}, {183, "177.0 W"},  {190, "170.0 W"}, {0.04, ".0 E"},  {359.96, ".0 E"},
      {19.25, "19.3 E"}, {0.25, ".3 E"},   {359.75, ".3 W"},
  };
  for (const TFormatCase& C : Cases) EXPECT_EQ(FormatPosition("#.0", "EW", C.Angle), C.Expected) << C.Angle;
}

TEST_F(FormatPositionTest, CommaLocale) {
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FormatPosition("#.0", "EW", 19.2), "19,2 E");
}

TEST(CleanName, Table) {
  // Underscores become blanks and those left at the end are removed, so a lone underscore gives an
  // empty name.
  const std::pair<const char*, const char*> Cases[] = {
      {"ASTRA_1C__", "ASTRA 1C"}, {"_", ""}, {"A_B", "A B"}, {"", ""},
  };
  for (const auto& [Text, Expected] : Cases) EXPECT_EQ(CleanName(Text), Expected) << Text;
}

} // namespace
