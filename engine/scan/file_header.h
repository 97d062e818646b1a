// The file header (page 0 of every data file): the size in pages that the server recorded
// for the file, to tell a file that was cut short from a whole one.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/file.h"

// The size in pages that the file header records, read from the fifth variable-length
// field of its record (four bytes) in the 2005-and-later layout. Nothing when page 0 is
// not a file header or its record does not hold the field as expected (the 7.0/2000
// layout, a damaged header).
std::optional<int64_t> RecordedFileSizeInPages(const platform::ReadOnlyFile& file);

// How much of a data file is missing: the recorded size in bytes minus the file's size,
// or the rest of a last page cut in the middle; 0 for a whole file.
int64_t MissingFileBytes(const platform::ReadOnlyFile& file);
