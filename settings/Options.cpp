#include "settings/Options.h"

#include "platform/FileUtils.h"
#include "settings/PasswordVault.h"

TOption* Option = nullptr;

namespace {
const std::string SettingsSection = "Settings";
constexpr double MinUpdateInterval = 1.0 / 24; // one hour
const std::string DefaultPageLimits = "190;410;1000;1460;2000;2510;2760;3150";
} // namespace

std::string SettingsFileName(const std::string& ProgramFile) {
  const size_t NameStart = ProgramFile.rfind('/') == std::string::npos ? 0 : ProgramFile.rfind('/') + 1;
  const size_t Dot = ProgramFile.rfind('.');
  const std::string Stem = Dot != std::string::npos && Dot >= NameStart ? ProgramFile.substr(0, Dot) : ProgramFile;
  return Stem + ".ini";
}

TOption::TOption() : TOption(ProgramFilePath()) {}

TOption::TOption(const std::string& ProgramFile) : TIniFile(SettingsFileName(ProgramFile)) {
  AppDir = ExtractFilePath(ProgramFile);
  SatCount = 0;
  SatCapacity = 0;
  LoadCatalogue();
  LoadSettings();
}

TOption::~TOption() {
  SatCount = 0;
  Sats.clear();
}

// The limits text cut at its semicolons: piece k is limit k; a missing or unreadable piece is 0.
static std::array<int32_t, 9> ParsePageLimits(const std::string& Limits) {
  std::array<int32_t, 9> Result{};
  const std::string Text = Limits + ";;;;;;;;;";
  size_t Start = 0;
  for (size_t K = 1; K <= 8; ++K) {
    const size_t Semicolon = Text.find(';', Start);
    Result[K] = StrToIntDef(std::string_view(Text).substr(Start, Semicolon - Start), 0);
    Start = Semicolon + 1;
  }
  return Result;
}

void TOption::LoadSettings() {
  const std::string& S = SettingsSection;
  UpdateInterval = ReadFloat(S, "UpdateInterval", 2.0);
  if (UpdateInterval < MinUpdateInterval) UpdateInterval = MinUpdateInterval;
  EasternVisibility = ReadInteger(S, "Eastern Visibility", 1700);
  WesternVisibility = ReadInteger(S, "Western Visibility", 1900);
  FrequencyMargin = ReadInteger(S, "FrequencyMargin", 2000);
  SRMargin = ReadInteger(S, "SRMargin", 10);
  SelSats = ReadString(S, "SelSats", "");
  HostName = ReadString(S, "HostName", "192.168.1.100");
  UserName = ReadString(S, "UserName", "root");
  Password = UnprotectPassword(ReadString(S, "Password", "quintelo"));
  SatXmlPath = ReadString(S, "SatXmlPath", "/var/etc");
  KuBand = ReadBool(S, "Ku Band", true);
  CBand = ReadBool(S, "C Band", false);
  ImportFeeds = ReadBool(S, "ImportFeeds", false);
  SatcoDXBaseURL = ReadString(S, "SatcoDXBaseURL", "http://www.satcodx1.com/_data/");
  SatelliwebBaseURL = ReadString(S, "SatelliwebBaseURL", "http://www.satelliweb.com/dlall.php");
  SatcoDXLimits = ReadString(S, "SatcoDXLimits", DefaultPageLimits);
  PageLimits = ParsePageLimits(SatcoDXLimits);
}

void TOption::SaveSettings() {
  const std::string& S = SettingsSection;
  WriteFloat(S, "UpdateInterval", UpdateInterval);
  WriteInteger(S, "Eastern Visibility", EasternVisibility);
  WriteInteger(S, "Western Visibility", WesternVisibility);
  WriteInteger(S, "FrequencyMargin", FrequencyMargin);
  WriteInteger(S, "SRMargin", SRMargin);
  WriteBool(S, "ImportFeeds", ImportFeeds);
  WriteBool(S, "Ku Band", KuBand);
  WriteBool(S, "C Band", CBand);
  WriteString(S, "SatcoDXBaseURL", SatcoDXBaseURL);
  WriteString(S, "SatelliwebBaseURL", SatelliwebBaseURL);
  WriteString(S, "SatcoDXLimits", SatcoDXLimits);
  WriteString(S, "SelSats", SelSats);
  WriteString(S, "HostName", HostName);
  WriteString(S, "UserName", UserName);
  WriteString(S, "Password", ProtectPassword(Password));
  WriteString(S, "SatXmlPath", SatXmlPath);
}
