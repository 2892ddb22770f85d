#pragma once
// String list helpers standing in for the class library's string list.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using TStringList = std::vector<std::string>;

// Walks a text line by line without copying it: a line ends at every CR LF, LF or CR, NUL bytes
// stay in their lines, and a final line end adds no empty line. The text must outlive the walk.
class TLineSplitter {
public:
  explicit TLineSplitter(std::string_view Text);
  // The next line, or false at the end of the text.
  bool Next(std::string_view& Line);

private:
  std::string_view Text;
  std::size_t Start = 0;
  // The next CR and LF at or after Start (the text's size when there is none); each is searched
  // again only once Start has passed it, so that every byte is scanned at most twice.
  std::size_t NextCR;
  std::size_t NextLF;
};

// Splits at every CR LF, LF or CR; a NUL byte ends the text. A final line end adds no empty line.
TStringList SplitLines(std::string_view Text);
// The same split over the whole text, NUL bytes kept in their lines: for a file that is read and
// written back, where a stray NUL must not cost the rest of the file.
TStringList SplitAllLines(std::string_view Text);

// Every line followed by CR LF, the last included.
std::string JoinLinesCRLF(const TStringList& Lines);

// Comma text: items end at a comma or at any character up to a blank; blanks between items are
// skipped; a double-quoted piece is one item without its quotes; a trailing comma adds an empty item.
TStringList ParseCommaText(std::string_view Text);

// Index of the first item equal to S (case-sensitive), or -1.
int IndexOf(const TStringList& List, std::string_view S);
