#pragma once
// A program path and its settings file in a temporary folder, with the password key folder
// pointed into it as well, so no test touches the user's own files.
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include "platform/FileUtils.h"

class SettingsFixture : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  std::string ProgramFile;
  std::string IniPath;
  std::string ConfigHome;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    ProgramFile = Dir.filePath("quillorn").toStdString();
    IniPath = ProgramFile + ".ini";
    ConfigHome = Dir.filePath("config").toStdString();
    setenv("XDG_CONFIG_HOME", ConfigHome.c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  void WriteIni(const std::string& Text) { WriteFileAtomic(IniPath, Text); }
  std::string IniText() const { return ReadFileBytes(IniPath); }
};
