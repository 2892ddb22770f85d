#pragma once
// A temporary program folder with its own settings object and web fetcher, and builders for
// SatcoDX data lines and Satelliweb feed pages.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "websources/WebFetch.h"

class FetcherEnv : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the fetcher, e.g. after a setting that its constructor reads has changed.
  void MakeFetcher();
  // Every address and identifier in these tests gives page 1, which keeps 127.0.0.1 intact.
  void UseLoopback(const std::string& SatcoDXBase, const std::string& SatelliwebURL);
  std::string CachePath(const std::string& Name) const;
  void WriteCacheFile(const std::string& Name, const std::string& Content, double AgeDays);

  QTemporaryDir Dir;
  std::unique_ptr<TWebFetcher> Fetcher;
};

// A file's last-write time set to now minus AgeDays (negative: in the future).
void SetFileAgeDays(const std::string& Path, double AgeDays);
std::string ReadWholeFile(const std::string& Path);

// The fields of one SatcoDX line; each is put at its columns, cut or padded with blanks.
struct TSdxFields {
  std::string SatName = "Test_Sat 1";
  std::string Type = "T";
  std::string Mode = "MPG2";
  std::string Frequency = "011303000";
  std::string Pol = "1";
  std::string NameHead = "Das Erst";
  std::string Position = "0192";
  std::string Coverage = "AST_1___";
  std::string Extra1 = "X_1";
  std::string Extra2 = "_Y_";
  std::string SymbolRate = "22000";
  std::string FEC = "3";
  std::string VPID = "0101";
  std::string APID = "0102";
  std::string PCR = "0103";
  std::string SID = "10301";
  std::string NID = "00001";
  std::string TID = "01019";
  std::string Language = "deu";
  std::string Country = "at___";
  std::string Crypt = "LCKD";
  std::string NameTail = "e HD";
};
std::string SdxLine(const TSdxFields& F); // 127 characters

// A feed line: frequency in columns 1-12, the letter in 13, "=" within the first 24 columns and
// the rates from column 25, then "FEC: " and the FEC text, padded with blanks to 70 characters.
std::string FeedLine(const std::string& Frequency, char Pol, const std::string& Rates,
                     const std::string& FECText);
// Five lines that the parser does not read, then the given ones.
std::vector<std::string> FeedPage(const std::vector<std::string>& Body);
