#include "platform/IniFile.h"

#include <optional>
#include "platform/FileUtils.h"

namespace {
constexpr size_t MaxValueLength = 2047;

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (UpperAscii(A[I]) != UpperAscii(B[I])) return false;
  return true;
}

// The section name of a header line "[name]", or nothing for any other line.
std::optional<std::string> SectionOfLine(const std::string& Line) {
  const std::string T = Trim(Line);
  if (T.size() < 2 || T.front() != '[') return std::nullopt;
  const size_t Close = T.rfind(']');
  if (Close == 0 || Close == std::string::npos) return std::nullopt;
  return Trim(std::string_view(T).substr(1, Close - 1));
}

// A key line "key=value" gives its trimmed key and raw value; comments and other lines give nothing.
bool SplitKeyLine(const std::string& Line, std::string& Key, std::string& Value) {
  const std::string T = Trim(Line);
  if (T.empty() || T.front() == ';') return false;
  const size_t Eq = T.find('=');
  if (Eq == std::string::npos) return false;
  Key = Trim(std::string_view(T).substr(0, Eq));
  Value = T.substr(Eq + 1);
  return !Key.empty();
}

// Blanks around ignored, one pair of enclosing quotes removed, cut to the read limit.
std::string CleanValue(const std::string& Raw) {
  std::string V = Trim(Raw);
  if (V.size() >= 2 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
    V = V.substr(1, V.size() - 2);
  if (V.size() > MaxValueLength) V.resize(MaxValueLength);
  return V;
}

// A line break inside a value would end the line and start a new key; a blank stands in for it.
std::string SingleLine(const std::string& Value) {
  std::string V = Value;
  for (char& C : V)
    if (C == '\r' || C == '\n' || C == '\0') C = ' ';
  return V;
}

// The lines of a section: its header at Header, its body up to End (exclusive).
struct TSectionRange {
  size_t Header;
  size_t End;
};

std::optional<TSectionRange> FindSection(const TStringList& Lines, const std::string& Section) {
  for (size_t I = 0; I < Lines.size(); ++I) {
    const auto Name = SectionOfLine(Lines[I]);
    if (!Name || !SameText(*Name, Trim(Section))) continue;
    size_t End = I + 1;
    while (End < Lines.size() && !SectionOfLine(Lines[End])) ++End;
    return TSectionRange{I, End};
  }
  return std::nullopt;
}

// Every line of the file; a NUL byte in it ends nothing, so a rewrite keeps what follows it.
TStringList FileLines(const std::string& FileName) { return SplitAllLines(ReadFileBytes(FileName)); }

// The file's lines, or none when it is missing or unreadable (reads then give the defaults).
TStringList LinesForReading(const std::string& FileName) {
  if (!FileExists(FileName)) return {};
  try {
    return FileLines(FileName);
  } catch (const EInOutError&) {
    return {};
  }
}

void SetKey(TStringList& Lines, const std::string& Section, const std::string& Ident, const std::string& Value) {
  const std::string Key = Trim(Ident);
  auto Range = FindSection(Lines, Section);
  if (!Range) {
    if (!Lines.empty() && !Trim(Lines.back()).empty()) Lines.emplace_back();
    Lines.push_back("[" + Trim(Section) + "]");
    Lines.push_back(Key + "=" + SingleLine(Value));
    return;
  }
  size_t LastContent = Range->Header;
  for (size_t I = Range->Header + 1; I < Range->End; ++I) {
    std::string LineKey, LineValue;
    if (SplitKeyLine(Lines[I], LineKey, LineValue) && SameText(LineKey, Key)) {
      Lines[I] = LineKey + "=" + SingleLine(Value);
      return;
    }
    if (!Trim(Lines[I]).empty()) LastContent = I;
  }
  // After the section's last non-blank line, so that a blank line before the next header stays.
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(LastContent + 1), Key + "=" + SingleLine(Value));
}
} // namespace

std::string TIniSnapshot::ReadString(const std::string& Section, const std::string& Ident,
                                     const std::string& Default) const {
  const auto Range = FindSection(FLines, Section);
  if (!Range) return Default;
  const std::string Key = Trim(Ident);
  for (size_t I = Range->Header + 1; I < Range->End; ++I) {
    std::string LineKey, LineValue;
    if (SplitKeyLine(FLines[I], LineKey, LineValue) && SameText(LineKey, Key)) return CleanValue(LineValue);
  }
  return Default;
}

int32_t TIniSnapshot::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const {
  return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TIniSnapshot::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

double TIniSnapshot::ReadFloat(const std::string& Section, const std::string& Ident, double Default) const {
  return StrToFloatDef(ReadString(Section, Ident, ""), Default);
}

void TIniSnapshot::ReadSectionValues(const std::string& Section, TStringList& Strings) const {
  Strings.clear();
  const auto Range = FindSection(FLines, Section);
  if (!Range) return;
  for (size_t I = Range->Header + 1; I < Range->End; ++I) {
    std::string LineKey, LineValue;
    if (SplitKeyLine(FLines[I], LineKey, LineValue)) Strings.push_back(LineKey + "=" + CleanValue(LineValue));
  }
}

std::string IniIntegerText(int32_t Value) { return IntToStr(Value); }

std::string IniBoolText(bool Value) { return Value ? "1" : "0"; }

std::string IniFloatText(double Value) { return FloatToStr(Value); }

TIniFile::TIniFile(const std::string& FileName) : FFileName(FileName) {}

TIniFile::~TIniFile() = default;

TIniSnapshot TIniFile::Snapshot() const { return TIniSnapshot(LinesForReading(FFileName)); }

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  return Snapshot().ReadString(Section, Ident, Default);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const {
  return Snapshot().ReadInteger(Section, Ident, Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  return Snapshot().ReadBool(Section, Ident, Default);
}

double TIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) const {
  return Snapshot().ReadFloat(Section, Ident, Default);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  WriteStrings(Section, {{Ident, Value}});
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
  WriteString(Section, Ident, IniIntegerText(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteString(Section, Ident, IniBoolText(Value));
}

void TIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
  WriteString(Section, Ident, IniFloatText(Value));
}

void TIniFile::WriteStrings(const std::string& Section,
                            const std::vector<std::pair<std::string, std::string>>& Pairs) {
  const std::string Failure = "Unable to write to " + FFileName;
  TStringList Lines;
  // An existing file that cannot be read must not be replaced by one holding only the new keys.
  if (FileExists(FFileName)) {
    try {
      Lines = FileLines(FFileName);
    } catch (const EInOutError&) {
      throw EIniFileException(Failure);
    }
  }
  for (const auto& [Ident, Value] : Pairs) SetKey(Lines, Section, Ident, Value);
  try {
    SaveLinesToFile(FFileName, Lines);
  } catch (const EInOutError&) {
    throw EIniFileException(Failure);
  }
}

void TIniFile::ReadSectionValues(const std::string& Section, TStringList& Strings) const {
  Snapshot().ReadSectionValues(Section, Strings);
}
