// Shared pieces of the rowset, allocation-unit and column-layout readers.
#pragma once

#include <cstdint>
#include <string>

class CatalogueRow;

// Compression levels, rowset and column GUIDs are stored from this on-disk version on.
constexpr uint16_t kFirstVersionWithRowsetExtras = 655;
bool StoresRowsetExtras(uint16_t version);

// A GUID stored little-endian, as lower-case text: 8-4-4-4-12 hexadecimal digits.
std::u16string RowsetGuidText(const uint8_t bytes[16]);
// The GUID a rowset or rowset-column row holds as its one 16-byte variable column.
bool StoredGuid(const CatalogueRow& row, std::u16string& guid);
