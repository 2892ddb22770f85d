// Splitting text into lines: every CR LF, LF or CR ends a line, and only SplitLines stops at a NUL.
#include <string>
#include <gtest/gtest.h>
#include "platform/StringList.h"

namespace {

struct TSplitCase {
  std::string Text;
  TStringList Lines;
};

TEST(SplitAllLines, EndsALineAtEveryLineEnd) {
  const TSplitCase Cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"\n\r", {"", ""}},
      {"a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
      {std::string("a\0b\r\n\0\nc", 8), {std::string("a\0b", 3), std::string(1, '\0'), "c"}},
  };
  for (const TSplitCase& C : Cases) {
    SCOPED_TRACE(testing::PrintToString(C.Text));
    EXPECT_EQ(SplitAllLines(C.Text), C.Lines);
  }
}

TEST(SplitLines, StopsAtTheFirstNul) {
  EXPECT_EQ(SplitLines(std::string("a\r\nb\0c\r\nd", 9)), (TStringList{"a", "b"}));
  EXPECT_EQ(SplitLines(std::string("\0a\nb", 4)), TStringList{});
}

TEST(LineSplitter, GivesViewsIntoTheText) {
  const std::string Text = "one\rtwo\r\nthree";
  TLineSplitter Splitter(Text);
  std::string_view Line;
  ASSERT_TRUE(Splitter.Next(Line));
  EXPECT_EQ(Line, "one");
  EXPECT_EQ(Line.data(), Text.data());
  ASSERT_TRUE(Splitter.Next(Line));
  EXPECT_EQ(Line, "two");
  ASSERT_TRUE(Splitter.Next(Line));
  EXPECT_EQ(Line, "three");
  EXPECT_EQ(Line.data(), Text.data() + 9);
  EXPECT_FALSE(Splitter.Next(Line));
  EXPECT_FALSE(Splitter.Next(Line));
}

TEST(LineSplitter, ReadsLongRunsOfOneKindOfLineEnd) {
  // Each line end is searched from where the last one of its kind was found, so a text that
  // holds only CRs or only LFs is still read in one pass.
  for (const char End : {'\r', '\n'}) {
    SCOPED_TRACE(int(End));
    std::string Text;
    for (int K = 0; K < 200000; ++K)
      Text += std::to_string(K % 10) + End;
    TLineSplitter Splitter(Text);
    std::size_t Count = 0;
    bool InOrder = true;
    for (std::string_view Line; Splitter.Next(Line); ++Count)
      InOrder = InOrder && Line == std::to_string(Count % 10);
    EXPECT_EQ(Count, 200000u);
    EXPECT_TRUE(InOrder);
  }
}

} // namespace
