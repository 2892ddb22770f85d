#include "platform/StringList.h"

TStringList SplitLines(std::string_view Text) {
  const size_t Nul = Text.find('\0');
  if (Nul != std::string_view::npos) Text = Text.substr(0, Nul);
  return SplitAllLines(Text);
}

TStringList SplitAllLines(std::string_view Text) {
  TStringList Lines;
  size_t Start = 0;
  size_t I = 0;
  while (I < Text.size()) {
    const char C = Text[I];
    if (C == '\r' || C == '\n') {
      Lines.emplace_back(Text.substr(Start, I - Start));
      if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      Start = I + 1;
    }
    ++I;
  }
  if (Start < Text.size()) Lines.emplace_back(Text.substr(Start));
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
