#pragma once
// A temporary program folder for the main window: its own settings file, its own SatcoDX cache
// and a loopback HTTP server that every web address of the settings points at.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "tests/support/HttpFixture.h"
#include "ui/Dialogs.h"
#include "ui/Main.h"

// One channel line of a SatcoDX data file.
struct TSdxChannel {
  int32_t Frequency = 11778000; // kHz
  char Pol = '0';               // '0' vertical, '1' horizontal, '2' left, '3' right
  int32_t SymbolRate = 27500;   // kSym/s
  char FEC = '3';               // '1' 1/2, '2' 2/3, '3' 3/4, '5' 5/6, '7' 7/8, '8' 8/9, else auto
  std::string Name = "Channel";
  char Type = 'T';
  std::string Mode = "MPG2";
  std::string SatName = "Astra 1 (19.2E)";
  std::string NID = "00001";
  std::string TID = "01019";
  std::string Coverage = "Europe";
};
std::string SdxLine(const TSdxChannel& Ch);

// Every caption the window takes, with the text area's text and the cursor at that moment.
class TCaptionLog : public QObject {
public:
  explicit TCaptionLog(TSatForm& Form);
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  std::vector<std::string> Captions;
  std::vector<std::string> XmlTexts;
  std::vector<bool> Busy; // the busy cursor was shown

private:
  TSatForm& FForm;
};

struct TMessageRecord {
  std::string Msg;
  TMsgDlgType DlgType;
  std::vector<TModalResult> Buttons;
};

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Settings file lines of section Settings; the web addresses and page limits are always set
  // so that nothing leaves 127.0.0.1 (every identifier falls on page 1, whose digit keeps the URL).
  void WriteSettings(const std::vector<std::pair<std::string, std::string>>& Settings,
                     const std::vector<std::string>& CatalogueRows = {});
  // A fresh cache file for the satellite with this identifier.
  void WriteCacheFile(int32_t ID, const std::vector<TSdxChannel>& Channels);
  void WriteCacheText(int32_t ID, const std::string& Text);
  // A fresh cache file that exists but cannot be read (a link to /proc/self/mem, whose first
  // page is never mapped), as a damaged disk would leave it.
  void MakeUnreadableCacheFile(const std::string& Name);

  TSatForm& MakeForm(); // builds the window for the program folder (after WriteSettings)
  void DestroyForm();

  std::string ProgramFile() const;
  std::string SettingsFile() const;
  std::string SatcoDXUrl(int32_t ID) const; // the address a load of ID requests

  std::vector<std::string> ItemTexts() const;     // the satellite list as shown
  std::vector<std::string> CheckedTexts() const;  // its ticked items
  int ItemRow(const std::string& Text) const;     // -1 when not listed
  void Tick(const std::string& Text, bool Checked = true);

  QTemporaryDir Dir;
  TLoopbackHttpServer Http;
  std::unique_ptr<TSatForm> Form;
  std::unique_ptr<TCaptionLog> Log; // made with the form
  std::vector<TMessageRecord> Messages; // every message box, answered with its first button
};

std::string ReadFileText(const std::string& Path);
bool BusyCursorShown(); // the application shows the busy cursor over every window
