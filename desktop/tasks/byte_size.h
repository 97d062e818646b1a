// A byte count as the update download shows it: "1.50 KB", "3.25 MB", "1023.00 bytes".
#pragma once

#include <cstdint>
#include <string>

// At least 2^30 bytes in GB, at least 2^20 in MB, at least 1024 in KB, else in bytes; two
// decimals, a point whatever the locale. The count is taken as a single-precision float,
// as the download's progress texts always were.
std::u16string FormatByteSize(int64_t bytes);
