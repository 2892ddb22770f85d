#pragma once
// The settings object (which is also the settings file), the satellite catalogue and the
// routines that read, normalise and format orbital positions.
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/IniFile.h"
#include "platform/SysUtils.h"

// Position and name routines.
std::string CleanName(const std::string& S);
double NormalizeAngle360(double X);
double NormalizeAngle180(double X);
double ParsePosition(const std::string& S);
std::string FormatAngle(const std::string& Pattern, double X);
std::string FormatPosition(const std::string& Pattern, const std::string& Letters, double X);

constexpr double UnreadablePosition = -9999.0;

struct TSatRec {
  int32_t ID;
  std::string Name;
  double Position;
  bool Ku;
  bool C;
};
using TSatRecArray = std::vector<TSatRec>;

class TOption : public TIniFile {
public:
  TOption();                                        // settings file of the running program
  explicit TOption(const std::string& ProgramFile); // same rules for another program path
  ~TOption() override;

  void LoadSettings();
  void SaveSettings();
  void LoadCatalogue();
  void WriteDefaultCatalogue();

  int32_t SatCapacity = 0;
  std::string AppDir;
  std::string SelSats;
  std::string SatcoDXBaseURL;
  std::string SatcoDXLimits;
  std::string SatelliwebBaseURL;
  int32_t SatCount = 0;
  int32_t EasternVisibility = 0;
  int32_t WesternVisibility = 0;
  int32_t FrequencyMargin = 0;
  int32_t SRMargin = 0;
  double UpdateInterval = 0;
  bool KuBand = false;
  bool CBand = false;
  bool ImportFeeds = false;
  TSatRecArray Sats;
  std::array<int32_t, 9> PageLimits{}; // used at 1..8
  std::string HostName;
  std::string UserName;
  std::string Password; // in clear in memory only; stored protected
  std::string SatXmlPath;

private:
  // The text to store for Password: sealed now, or an unopened stored value kept as it was.
  std::string StoredPasswordText() const;

  std::string FUnopenedPassword; // a stored sealed value that did not open, while Password still holds it
};
extern TOption* Option;

// The settings file of a program file: its extension replaced by ".ini" (appended when none).
std::string SettingsFileName(const std::string& ProgramFile);
