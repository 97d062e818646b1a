// Name rules of the 2005-and-later object catalogue, and the size line of its log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Tables of the server's own tools that are not recovered (and the empty name).
bool IsSkippedSystemTable(std::u16string_view name);
// A table in one of these schemas (or in none found) is put under dbo.
bool IsSchemaMappedToDbo(std::u16string_view schema);

// The size of a database of `totalPages` 8 KB pages as the log shows it: whole megabytes
// up to 900 MB, gigabytes with two decimals above.
std::u16string DatabaseSizeText(int64_t totalPages);
