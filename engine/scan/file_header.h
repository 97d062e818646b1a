// The file header (page 0 of every data file): the size in pages that the server recorded
// for the file, to tell a file that was cut short from a whole one. Both layouts keep it
// in the same field of the header's record (the 7.0/2000 one behind torn-page bits, and
// with older records of the file's sizes before the one slot 0 lists).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

// The size in pages that the file header records, read from the fifth variable-length
// field of its record (four bytes). Nothing when page 0 is not a file header or its
// record does not hold the field as expected (a damaged header).
std::optional<int64_t> RecordedFileSizeInPages(const platform::ReadOnlyFile& file);

// The last page at or beyond the file's end that the page free space page covering that
// end marks allocated: the file lost pages its database still uses, up to that one at
// least. Nothing when the free-space page is missing or marks none.
std::optional<int64_t> LastAllocatedPageBeyondEnd(const platform::ReadOnlyFile& file);

// How much of a data file is missing: the recorded size in bytes minus the file's size,
// or up to the end of a page the free-space page marks allocated beyond it (where the
// header's record is damaged), or the rest of a last page cut in the middle; 0 for a
// whole file.
int64_t MissingFileBytes(const platform::ReadOnlyFile& file);

// What the log and the closing notice say of a file of which `missingBytes` are missing.
std::u16string CutShortWarning(int64_t missingBytes);
