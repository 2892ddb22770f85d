#include "platform/StringList.h"

#include <cstring>

TStringList SplitLines(std::string_view Text) {
  const size_t Nul = Text.find('\0');
  if (Nul != std::string_view::npos) Text = Text.substr(0, Nul);
  return SplitAllLines(Text);
}

namespace {
// The index of the first C at or after From, or the text's size when there is none.
std::size_t FindByte(std::string_view Text, std::size_t From, char C) {
  if (From >= Text.size())
    return Text.size(); // memchr must not see the null pointer of an empty view
  const void* Found = std::memchr(Text.data() + From, C, Text.size() - From);
  return Found ? static_cast<std::size_t>(static_cast<const char*>(Found) - Text.data()) : Text.size();
}
} // namespace

TLineSplitter::TLineSplitter(std::string_view Text)
    : Text(Text), NextCR(FindByte(Text, 0, '\r')), NextLF(FindByte(Text, 0, '\n')) {}

bool TLineSplitter::Next(std::string_view& Line) {
  if (Start >= Text.size())
    return false;
  if (NextCR < Start)
    NextCR = FindByte(Text, Start, '\r');
  if (NextLF < Start)
    NextLF = FindByte(Text, Start, '\n');
  const std::size_t End = NextCR < NextLF ? NextCR : NextLF;
  Line = Text.substr(Start, End - Start);
  Start = End + 1;
  if (End == NextCR && NextLF == Start)
    ++Start; // CR LF ends one line
  return true;
}

TStringList SplitAllLines(std::string_view Text) {
  TStringList Lines;
  TLineSplitter Splitter(Text);
  for (std::string_view Line; Splitter.Next(Line);)
    Lines.emplace_back(Line);
  return Lines;
}

std::string JoinLinesCRLF(const TStringList& Lines) {
  std::string Out;
  for (const std::string& Line : Lines) {
    Out += Line;
    Out += "\r\n";
  }
  return Out;
}

static bool IsBlankOrControl(char C) {
  const unsigned char U = static_cast<unsigned char>(C);
  return U >= 1 && U <= 32;
}

// A double-quoted piece starting at Text[I]; a doubled quote stands for one quote.
// Leaves I after the closing quote (or at the end when there is none).
static std::string ExtractQuoted(std::string_view Text, size_t& I) {
  std::string Item;
  ++I; // opening quote
  while (I < Text.size()) {
    if (Text[I] == '"') {
      if (I + 1 < Text.size() && Text[I + 1] == '"') {
        Item += '"';
        I += 2;
        continue;
      }
      ++I;
      break;
    }
    Item += Text[I++];
  }
  return Item;
}

TStringList ParseCommaText(std::string_view Text) {
  const size_t Nul = Text.find('\0');
  if (Nul != std::string_view::npos) Text = Text.substr(0, Nul);
  TStringList Items;
  size_t I = 0;
  while (I < Text.size() && IsBlankOrControl(Text[I])) ++I;
  while (I < Text.size()) {
    if (Text[I] == '"') {
      Items.push_back(ExtractQuoted(Text, I));
    } else {
      const size_t Start = I;
      while (I < Text.size() && !IsBlankOrControl(Text[I]) && Text[I] != ',') ++I;
      Items.emplace_back(Text.substr(Start, I - Start));
    }
    while (I < Text.size() && IsBlankOrControl(Text[I])) ++I;
    if (I < Text.size() && Text[I] == ',') {
      if (I + 1 == Text.size()) Items.emplace_back();
      do {
        ++I;
      } while (I < Text.size() && IsBlankOrControl(Text[I]));
    }
  }
  return Items;
}

int IndexOf(const TStringList& List, std::string_view S) {
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I] == S) return static_cast<int>(I);
  return -1;
}
