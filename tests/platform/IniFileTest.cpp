// The INI file's private-profile conventions on real files in a temporary folder.
#include <QTemporaryDir>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include "platform/FileUtils.h"
#include "platform/IniFile.h"

namespace {

// Gives each test its own temporary folder and a path in it. The file itself does not exist until
// WriteFile or the INI object writes it, which the tests for a missing and a new file depend on.
class IniFileTest : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  std::string Path;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Path = Dir.filePath("test.ini").toStdString();
  }
  void WriteFile(const std::string& Text) { WriteFileAtomic(Path, Text); }
  // Returns the raw bytes, so the comparisons also cover line ends and blank lines.
  std::string FileText() const { return ReadFileBytes(Path); }
};

// "Plain" stands in both sections with different values, so a read that ignored the section would
// be noticed. One line has no equals sign and must not count as a key.
const char* const SampleFile =
    "; a comment the program never writes\r\n"
    "[Main]\r\n"
    "Plain=abc\r\n"
    "  Padded   =   two words   \r\n"
    "DoubleQuoted=\" kept blanks \"\r\n"
    "SingleQuoted='single'\r\n"
    "Mismatched=\"open'\r\n"
    "OnlyOneQuote=\"\r\n"
    "Empty=\r\n"
    "Number=42\r\n"
    "not a key line\r\n"
    "\r\n"
    "[Other]\r\n"
    "Plain=other section\r\n";

struct TReadCase {
  const char* Section;
  const char* Key;
  const char* Expected; // ReadString with default "<def>"
};

// The default "<def>" occurs nowhere in the sample, so a row that expects it proves the key was
// not found, while an empty result proves it was.
TEST_F(IniFileTest, ReadStringFollowsTheConventions) {
  WriteFile(SampleFile);
  const TReadCase Cases[] = {
      {"Main", "Plain", "abc"},
      {"main", "PLAIN", "abc"},              // names compared without case
      {" MAIN ", "plain", "abc"},
      {"Main", "Padded", "two words"},       // blanks around key and value ignored
      {"Main", "DoubleQuoted", " kept blanks "},
      {"Main", "SingleQuoted", "single"},
      {"Main", "Mismatched", "\"open'"},     // quotes removed only as a pair
      {"Main", "OnlyOneQuote", "\""},
      {"Main", "Empty", ""},                 // present and empty: empty, not the default
      {"Main", "Missing", "<def>"},
      {"Missing", "Plain", "<def>"},
      {"Other", "Plain", "other section"},
      {"Main", "not a key line", "<def>"},
  };
  TIniFile Ini(Path);
  for (const TReadCase& C : Cases)
    EXPECT_EQ(Ini.ReadString(C.Section, C.Key, "<def>"), C.Expected) << C.Section << "/" << C.Key;
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
  TIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("Main", "Plain", "d"), "d");
  EXPECT_EQ(Ini.ReadInteger("Main", "Number", 7), 7);
  // The list starts with an entry to show that the call clears it even when there is no file to
  // read.
  TStringList Values{"stale"};
  Ini.ReadSectionValues("Main", Values);
  EXPECT_TRUE(Values.empty());
  EXPECT_FALSE(FileExists(Path)); // reading creates nothing
}

// Number and Word share the numeric reading: 42 gives true as a bool, while the word "true" is no
// integer and yields the default 1.
TEST_F(IniFileTest, TypedReadsTakeTheDefaultForEmptyOrUnreadableValues) {
  WriteFile("[Main]\r\nNumber=42\r\nEmpty=\r\nWord=true\r\nFloat=0.5\r\n");
  TIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadInteger("Main", "Number", 1), 42);
  EXPECT_EQ(Ini.ReadInteger("Main", "Empty", 1), 1);
  EXPECT_EQ(Ini.ReadInteger("Main", "Word", 1), 1);
  EXPECT_TRUE(Ini.ReadBool("Main", "Number", false));
  EXPECT_FALSE(Ini.ReadBool("Main", "Empty", false));
  EXPECT_TRUE(Ini.ReadBool("Main", "Word", true));
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("Main", "Float", 9), 0.5);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("Main", "Empty", 9), 9);
}

TEST_F(IniFileTest, ValuesAreReadUpTo2047Characters) {
  // The value is cut, not refused: of 3000 characters the first 2047 come back.
  WriteFile("[Main]\r\nLong=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(TIniFile(Path).ReadString("Main", "Long", ""), std::string(2047, 'x'));
}

TEST_F(IniFileTest, SectionValuesInFileOrder) {
  WriteFile(SampleFile);
  TStringList Values;
  TIniFile(Path).ReadSectionValues("MAIN", Values);
  // Entries come out as key, equals sign and cleaned value, with padding and paired quotes gone.
  // The comment, the blank line and the line without an equals sign are left out, and "Empty"
  // stays with nothing after its sign.
  const TStringList Expected{"Plain=abc",        "Padded=two words", "DoubleQuoted= kept blanks ",
                             "SingleQuoted=single", "Mismatched=\"open'", "OnlyOneQuote=\"",
                             "Empty=",           "Number=42"};
  EXPECT_EQ(Values, Expected);
}

struct TWriteCase {
  const char* Name;
  const char* Section;
  const char* Key;
  const char* Value;
  const char* ExpectedFile;
};

// Each row compares the whole file, so a changed comment, foreign line or blank line fails the
// test as surely as a wrong value.
TEST_F(IniFileTest, WritesChangeOnlyTheirLine) {
  const char* const Before =
      "; comment\r\n"
      "[Main]\r\n"
      "First=1\r\n"
      "foreign line\r\n"
      "Second=2\r\n"
      "\r\n"
      "[Other]\r\n"
      "Key=x\r\n";
  // A new key goes before the blank line that closes its section, and a new section gets a blank
  // line ahead of it. In the last row CR and LF each become a blank, which is why two stand
  // between "a" and "Evil=1".
  const TWriteCase Cases[] = {
      {"replace in place, key spelled as in the file", "main", "FIRST", "one",
       "; comment\r\n[Main]\r\nFirst=one\r\nforeign line\r\nSecond=2\r\n\r\n[Other]\r\nKey=x\r\n"},
      {"missing key at the end of its section", "Main", "Third", "3",
       "; comment\r\n[Main]\r\nFirst=1\r\nforeign line\r\nSecond=2\r\nThird=3\r\n\r\n[Other]\r\nKey=x\r\n"},
      {"missing key in the last section", "Other", "New", "n",
       "; comment\r\n[Main]\r\nFirst=1\r\nforeign line\r\nSecond=2\r\n\r\n[Other]\r\nKey=x\r\nNew=n\r\n"},
      {"missing section at the end of the file", "Added", "K", "v",
       "; comment\r\n[Main]\r\nFirst=1\r\nforeign line\r\nSecond=2\r\n\r\n[Other]\r\nKey=x\r\n\r\n[Added]\r\nK=v\r\n"},
      {"a line break in a value cannot start a new key", "Main", "First", "a\r\nEvil=1",
       "; comment\r\n[Main]\r\nFirst=a  Evil=1\r\nforeign line\r\nSecond=2\r\n\r\n[Other]\r\nKey=x\r\n"},
  };
  for (const TWriteCase& C : Cases) {
    // The start text is put back for every row, so no row sees the write of the one before.
    WriteFile(Before);
    TIniFile Ini(Path);
    Ini.WriteString(C.Section, C.Key, C.Value);
    EXPECT_EQ(FileText(), C.ExpectedFile) << C.Name;
  }
}

TEST_F(IniFileTest, ANulByteInTheFileHidesAndLosesNothing) {
  const std::string Before("[Main]\r\nFirst=1\r\nfor\0eign\r\n\r\n[Other]\r\nKey=x\r\n", 45);
  ASSERT_EQ(Before.find('\0'), 20u);
  WriteFile(Before);
  TIniFile Ini(Path);
  EXPECT_EQ(Ini.ReadString("Other", "Key", "<def>"), "x");
  Ini.WriteString("Main", "First", "one");
  Ini.WriteString("Other", "New", "n");
  EXPECT_EQ(FileText(), std::string("[Main]\r\nFirst=one\r\nfor\0eign\r\n\r\n[Other]\r\nKey=x\r\nNew=n\r\n", 54));
}

TEST_F(IniFileTest, TypedWritesAndANewFile) {
  TIniFile Ini(Path);
  Ini.WriteInteger("S", "Int", -5);
  Ini.WriteBool("S", "Yes", true);
  Ini.WriteBool("S", "No", false);
  Ini.WriteFloat("S", "Hour", 1.0 / 24);
  EXPECT_EQ(FileText(), "[S]\r\nInt=-5\r\nYes=1\r\nNo=0\r\nHour=0.0416666666666667\r\n");
  EXPECT_EQ(Ini.ReadInteger("S", "Int", 0), -5);
  // The value read back equals the written decimal text, not exactly 1.0 / 24.
  EXPECT_EQ(Ini.ReadFloat("S", "Hour", 0), 0.0416666666666667); // 15 digits written
}

// With 15 digits DBL_MAX would become 1.79769313486232E308, which is more than a double can hold
// and could not be read back. Values whose 15-digit form stays in range keep the short text, as
// the first two rows show.
TEST_F(IniFileTest, FloatsThat15DigitsWouldRoundPastTheLargestDoubleTake17) {
  const struct {
    double Value;
    const char* Text;
  } Cases[] = {
      {1e308, "1E308"},
      {1.7976931348623e308, "1.7976931348623E308"},
      {DBL_MAX, "1.7976931348623157E308"},
      {-DBL_MAX, "-1.7976931348623157E308"},
      {std::nextafter(DBL_MAX, 0.0), "1.7976931348623155E308"},
  };
  TIniFile Ini(Path);
  for (const auto& C : Cases) {
    Ini.WriteFloat("S", "F", C.Value);
    EXPECT_EQ(FileText(), "[S]\r\nF=" + std::string(C.Text) + "\r\n");
    // Compared exactly, because a neighbouring double would pass an approximate check.
    EXPECT_EQ(Ini.ReadFloat("S", "F", 0), C.Value) << C.Text;
  }
}

// Start files that the rewrite turns into its own form (line ends, last line, a NUL, duplicates).
const std::string StartFiles[] = {
    "",
    "[S]\nb=old\n[T]\nx=1",
    "[s]\r\nB=old\r\nb=twice\r\n\r\n[S]\r\nc=in the second header\r\n",
    std::string("; c\r\n[T]\r\nx\0y=1\r\n\r\n", 19),
};

TEST_F(IniFileTest, WriteStringsGivesTheFileOfTheSameWritesOneByOne) {
  // "a" comes twice, so the later value must win without leaving a second line, and "B" differs in
  // case from the key in some start files. The empty value must still be written.
  const std::vector<std::pair<std::string, std::string>> Pairs{{"a", "1"}, {"B", "two"}, {"c", ""}, {"a", "again"}};
  for (const std::string& Start : StartFiles) {
    SCOPED_TRACE(Start);
    WriteFile(Start);
    TIniFile Ini(Path);
    for (const auto& [Key, Value] : Pairs) Ini.WriteString("S", Key, Value);
    // The single writes serve as the model, so the test holds the two ways together without
    // spelling out the resulting files.
    const std::string OneByOne = FileText();
    // The combined write has to begin from the same bytes, not from the result of the single ones.
    WriteFile(Start);
    Ini.WriteStrings("S", Pairs);
    EXPECT_EQ(FileText(), OneByOne);
  }
}

TEST_F(IniFileTest, WriteFailureNamesTheFileAndKeepsNothingHalfWritten) {
  // Root ignores permissions, so the folder is made impossible instead: it is a regular file.
  const std::string NotAFolder = Dir.filePath("plain-file").toStdString();
  WriteFileAtomic(NotAFolder, "x");
  const std::string Inside = NotAFolder + "/settings.ini";
  TIniFile Ini(Inside);
  try {
    Ini.WriteString("S", "K", "v");
    FAIL() << "the write should have failed";
  } catch (const EIniFileException& E) {
    // The message must carry the full path, and the low-level write error must arrive as the INI
    // exception type.
    EXPECT_STREQ(E.what(), ("Unable to write to " + Inside).c_str());
  }
  // The regular file standing where the folder should be must not be touched by the failed
  // attempt.
  EXPECT_EQ(ReadFileBytes(NotAFolder), "x");
}

} // namespace
