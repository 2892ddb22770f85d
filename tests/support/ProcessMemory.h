#pragma once
// The memory this test process takes, for tests that bound what a transfer may hold.
#include <cstdint>

// Starts a new peak of the resident memory; false where the system does not allow it, and the
// peak then counts from the start of the process.
bool ResetPeakResidentMemory();
// Peak resident memory in bytes (VmHWM of /proc/self/status); -1 when it cannot be read.
int64_t PeakResidentMemory();
