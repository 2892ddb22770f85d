/*
 * Takes the peak resident size from Linux's /proc files and reports failure by return value.
 */
#include "tests/support/ProcessMemory.h"

#include <fstream>
#include <string>

bool ResetPeakResidentMemory() {
  std::ofstream ClearRefs("/proc/self/clear_refs");
  ClearRefs << "5"; // resets VmHWM to the current resident size
  ClearRefs.flush();
  return ClearRefs.good();
}

int64_t PeakResidentMemory() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);) {
    if (Line.rfind("VmHWM:", 0) != 0)
      continue;
    try {
      // substr(6) drops "VmHWM:" and stoll stops at the unit, so "VmHWM: 2048 kB" gives 2097152.
      return std::stoll(Line.substr(6)) * 1024; // given in kB
    } catch (...) {
      return -1;
    }
  }
  return -1;
}
