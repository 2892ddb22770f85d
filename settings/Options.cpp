/*
 * Holds the program's settings in memory and in an INI file beside the program. Construction
 * derives the file name from the program path, then loads the catalogue and reads one section into
 * public fields, with a default for each key. Saving writes the same keys back in one call. The
 * password passes through the vault functions both ways, and a stored text that did not open is
 * remembered so that a later save can put it back.
 */
#include "settings/Options.h"

#include "platform/FileUtils.h"
#include "settings/PasswordVault.h"

TOption* Option = nullptr;

namespace {
const std::string SettingsSection = "Settings";
// Intervals are counted in days, so the default of 2.0 in LoadSettings means 48 hours.
constexpr double MinUpdateInterval = 1.0 / 24; // one hour
const std::string DefaultPageLimits = "190;410;1000;1460;2000;2510;2760;3150";
} // namespace

std::string SettingsFileName(const std::string& ProgramFile) {
  // The dot counts only inside the last path part: "/opt/v1.2/sat" has its name at 10 and its last
  // dot at 7, so ".ini" is appended and the folder name stays whole.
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
  // Eight semicolons must be found whatever the text holds, and the added ones guarantee it even
  // for an empty text. "190;410" gives 190 at 1, 410 at 2 and 0 at 3 to 8; index 0 stays 0.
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
  const TIniSnapshot Ini = Snapshot();
  UpdateInterval = Ini.ReadFloat(S, "UpdateInterval", 2.0);
  // The floor also takes in zero and negative values from a file edited by hand.
  if (UpdateInterval < MinUpdateInterval) UpdateInterval = MinUpdateInterval;
  EasternVisibility = Ini.ReadInteger(S, "Eastern Visibility", 1700);
  WesternVisibility = Ini.ReadInteger(S, "Western Visibility", 1900);
  FrequencyMargin = Ini.ReadInteger(S, "FrequencyMargin", 2000);
  SRMargin = Ini.ReadInteger(S, "SRMargin", 10);
  SelSats = Ini.ReadString(S, "SelSats", "");
  HostName = Ini.ReadString(S, "HostName", "192.168.1.100");
  UserName = Ini.ReadString(S, "UserName", "root");
  const std::string StoredPassword = Ini.ReadString(S, "Password", "quintelo");
  // A sealed value that cannot be opened comes back unchanged, so equality with the stored text,
  // together with the prefix, marks the failure below.
  Password = UnprotectPassword(StoredPassword);
  // Sealed with a key we do not have: sealing it again would lose the password for good.
  FUnopenedPassword = IsSealedPassword(StoredPassword) && Password == StoredPassword ? StoredPassword : "";
  SatXmlPath = Ini.ReadString(S, "SatXmlPath", "/var/etc");
  KuBand = Ini.ReadBool(S, "Ku Band", true);
  CBand = Ini.ReadBool(S, "C Band", false);
  ImportFeeds = Ini.ReadBool(S, "ImportFeeds", false);
  SatcoDXBaseURL = Ini.ReadString(S, "SatcoDXBaseURL", "http://www.satcodx1.com/_data/");
  SatelliwebBaseURL = Ini.ReadString(S, "SatelliwebBaseURL", "http://www.satelliweb.com/dlall.php");
  SatcoDXLimits = Ini.ReadString(S, "SatcoDXLimits", DefaultPageLimits);
  PageLimits = ParsePageLimits(SatcoDXLimits);
}

std::string TOption::StoredPasswordText() const {
  // Once Password has been given another value the comparison fails, and the new one is sealed
  // instead.
  if (!FUnopenedPassword.empty() && Password == FUnopenedPassword) return FUnopenedPassword;
  return ProtectPassword(Password);
}

void TOption::SaveSettings() {
  // Sealed before anything is written: a key that cannot be made leaves the file as it was.
  const std::string StoredPassword = StoredPasswordText();
  // The limits are stored from the text SatcoDXLimits; a change made to PageLimits alone is not
  // saved.
  WriteStrings(SettingsSection, {{"UpdateInterval", IniFloatText(UpdateInterval)},
                                 {"Eastern Visibility", IniIntegerText(EasternVisibility)},
                                 {"Western Visibility", IniIntegerText(WesternVisibility)},
                                 {"FrequencyMargin", IniIntegerText(FrequencyMargin)},
                                 {"SRMargin", IniIntegerText(SRMargin)},
                                 {"ImportFeeds", IniBoolText(ImportFeeds)},
                                 {"Ku Band", IniBoolText(KuBand)},
                                 {"C Band", IniBoolText(CBand)},
                                 {"SatcoDXBaseURL", SatcoDXBaseURL},
                                 {"SatelliwebBaseURL", SatelliwebBaseURL},
                                 {"SatcoDXLimits", SatcoDXLimits},
                                 {"SelSats", SelSats},
                                 {"HostName", HostName},
                                 {"UserName", UserName},
                                 {"Password", StoredPassword},
                                 {"SatXmlPath", SatXmlPath}});
}
