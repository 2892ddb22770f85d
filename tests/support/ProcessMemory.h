#pragma once
// The memory this test process takes, for tests that bound what a transfer may hold.
#include <cstdint>

// Starts a new peak of the resident memory; false where the system does not allow it, and the
// peak then counts from the start of the process.
bool ResetPeakResidentMemory();
// Peak resident memory in bytes (VmHWM of /proc/self/status); -1 when it cannot be read.
int64_t PeakResidentMemory();

// AddressSanitizer adds shadow memory and keeps freed blocks in quarantine, so there the peak
// says nothing about what the code under test holds.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool PeakMemoryIsMeaningful = false;
#else
inline constexpr bool PeakMemoryIsMeaningful = true;
#endif
