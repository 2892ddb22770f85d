// File names, page digits and addresses of SatcoDX data files; pure, no network.
#include <climits>
#include <gtest/gtest.h>
#include "websources/WebFetch.h"

namespace {
// Each entry is the lowest identifier of its page, in rising order: 190 opens page 2 and 3150
// opens page 9. The tests below lean on these exact edges.
const std::array<int32_t, 9> DefaultLimits = {0, 190, 410, 1000, 1460, 2000, 2510, 2760, 3150};
}

TEST(SatcoDXAddressTest, FileNameHasAtLeastFourDigits) {
  // Four digits are a minimum reached with leading zeros, so 30 gives "0030"; longer numbers are
  // kept whole up to INT32_MAX.
  const std::pair<int32_t, const char*> Cases[] = {
      {30, "0030.sdx"}, {0, "0000.sdx"}, {7, "0007.sdx"}, {192, "0192.sdx"},
      {1180, "1180.sdx"}, {12345, "12345.sdx"}, {INT32_MAX, "2147483647.sdx"}};
  for (const auto& [ID, Name] : Cases)
    EXPECT_EQ(SatcoDXFileName(ID), Name) << ID;
}

TEST(SatcoDXAddressTest, PageDigitFromTheDefaultLimits) {
  // Each limit is tried from both sides, as a limit belongs to the page it opens: 189 is still on
  // page 1, 190 already on page 2.
  const std::pair<int32_t, char> Cases[] = {
      {0, '1'},    {189, '1'},  {190, '2'},  {409, '2'},  {410, '3'},  {999, '3'},
      {1000, '4'}, {1459, '4'}, {1460, '5'}, {1999, '5'}, {2000, '6'}, {2509, '6'},
      {2510, '7'}, {2759, '7'}, {2760, '8'}, {3149, '8'}, {3150, '9'}, {9999, '9'}};
  for (const auto& [ID, Page] : Cases)
    EXPECT_EQ(SatcoDXPageChar(DefaultLimits, ID), Page) << ID;
}

TEST(SatcoDXAddressTest, PageDigitFromOtherLimits) {
  const std::array<int32_t, 9> Few = {0, 100, 200}; // the missing limits read as 0
  EXPECT_EQ(SatcoDXPageChar(Few, 50), '1');
  EXPECT_EQ(SatcoDXPageChar(Few, 150), '2');
  // No later limit is above 200, as the rest are 0, so the search runs through to page 9. For 150
  // it stops at 200 and gives page 2.
  EXPECT_EQ(SatcoDXPageChar(Few, 200), '9');
  EXPECT_EQ(SatcoDXPageChar(Few, 5000), '9');
  const std::array<int32_t, 9> Unordered = {0, 500, 100, 100, 100, 100, 100, 100, 100};
  EXPECT_EQ(SatcoDXPageChar(Unordered, 200), '1') << "the first limit above the identifier ends it";
  const std::array<int32_t, 9> Zeros{};
  EXPECT_EQ(SatcoDXPageChar(Zeros, 0), '9');
}

TEST(SatcoDXAddressTest, ReplacesTheFirstOneOfTheBaseURL) {
  struct TCase {
    const char* Base;
    int32_t ID;
    const char* Address;
  };
  // The page digit replaces the first '1' wherever it stands, even inside "d1ta1". Only the base
  // is searched: without a '1' there, "3150.sdx" keeps its own.
  const TCase Cases[] = {
      {"http://data1.example/_data/", 30, "http://data1.example/_data/0030.sdx"},
      {"http://data1.example/_data/", 192, "http://data2.example/_data/0192.sdx"},
      {"http://data1.example/_data/", 3150, "http://data9.example/_data/3150.sdx"},
      {"http://d1ta1.example/_data/", 1000, "http://d4ta1.example/_data/1000.sdx"},
      {"http://data.example/_data/", 30, "http://data.example/_data/0030.sdx"},
      {"http://data.example/_data/", 3150, "http://data.example/_data/3150.sdx"},
      // The loopback address of the tests: only page 1 keeps it.
      {"http://127.0.0.1:8080/_data/", 189, "http://127.0.0.1:8080/_data/0189.sdx"},
      {"http://127.0.0.1:8080/_data/", 190, "http://227.0.0.1:8080/_data/0190.sdx"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(SatcoDXAddress(C.Base, DefaultLimits, C.ID), C.Address) << C.Base << " " << C.ID;
}
