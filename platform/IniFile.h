#pragma once
// An INI file with the private-profile conventions: section and key names compared without
// case, blanks around a value ignored, one pair of enclosing quotes removed, values read up to
// 2047 characters, a missing file, section or key giving the default. Every read looks at the
// file as it is on disk; every write replaces the whole file atomically before it returns.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "platform/StringList.h"
#include "platform/SysUtils.h"

// A write that the file system refuses: "Unable to write to <path>".
class EIniFileException : public Exception {
public:
  using Exception::Exception;
};

// The file as it was read once: the typed reads of TIniFile without going back to the disk.
class TIniSnapshot {
public:
  explicit TIniSnapshot(TStringList Lines) : FLines(std::move(Lines)) {}

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  double ReadFloat(const std::string& Section, const std::string& Ident, double Default) const;

  // "key=value" for every key of the section, in file order; empty when the section is missing.
  void ReadSectionValues(const std::string& Section, TStringList& Strings) const;

private:
  TStringList FLines;
};

// The texts that the typed writes store, for values handed to WriteStrings.
std::string IniIntegerText(int32_t Value);
std::string IniBoolText(bool Value);
std::string IniFloatText(double Value);

class TIniFile {
public:
  explicit TIniFile(const std::string& FileName);
  virtual ~TIniFile();

  const std::string& FileName() const { return FFileName; }

  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  double ReadFloat(const std::string& Section, const std::string& Ident, double Default) const;

  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  void WriteFloat(const std::string& Section, const std::string& Ident, double Value);

  // Several keys of one section in one replace of the file, in the order given.
  void WriteStrings(const std::string& Section, const std::vector<std::pair<std::string, std::string>>& Pairs);

  // "key=value" for every key of the section, in file order; empty when file or section is missing.
  void ReadSectionValues(const std::string& Section, TStringList& Strings) const;

  // The file read once, for many reads; a missing or unreadable file reads as empty.
  TIniSnapshot Snapshot() const;

private:
  std::string FFileName;
};
