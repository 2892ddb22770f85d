#pragma once
// String list helpers standing in for the class library's string list.
#include <string>
#include <string_view>
#include <vector>

using TStringList = std::vector<std::string>;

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
