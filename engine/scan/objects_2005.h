// Name rules of the 2005-and-later object catalogue.
#pragma once

#include <string_view>

// Tables of the server's own tools that are not recovered (and the empty name).
bool IsSkippedSystemTable(std::u16string_view name);
// A table in one of these schemas (or in none found) is put under dbo.
bool IsSchemaMappedToDbo(std::u16string_view schema);
