// The saved scan: the whole catalogue of a scan in one binary file beside the database,
// so that a later repair resumes without scanning and a worker process gets its table.
// A plain sequence of tagged entries in a fixed order; integers little-endian, strings a
// 16-bit byte count and UTF-8 bytes (module texts a 32-bit count); a checksum at the end.
#pragma once

#include <cstdint>
#include <string>

// Tags of the entries, in the order in which they are written.
enum SavedScanTag : uint8_t {
  SCAN_TAG_TABLE = 161,
  SCAN_TAG_CHECK_STATEMENT = 162,
  SCAN_TAG_PK_COLUMN_2000 = 163,
  SCAN_TAG_PK_COLUMN = 164,
  SCAN_TAG_XML_KEY = 165,
  SCAN_TAG_TABLE_IAM = 166,
  SCAN_TAG_INDEX = 167,
  SCAN_TAG_INDEX_COLUMN = 168,
  SCAN_TAG_UNIQUE_KEY = 169,
  SCAN_TAG_UNIQUE_KEY_COLUMN = 170,
  SCAN_TAG_COLUMN = 171,
  SCAN_TAG_ROWSET_ID = 172,
  SCAN_TAG_PROCEDURE = 173,
  SCAN_TAG_FUNCTION = 174,
  SCAN_TAG_MODULE_TEXT = 175,
  SCAN_TAG_VIEW = 177,
  SCAN_TAG_TRIGGER = 178,
  SCAN_TAG_SEQUENCE = 179,
  SCAN_TAG_USER_TYPE = 180,
  SCAN_TAG_ALLOC_UNIT = 181,
  SCAN_TAG_ALLOC_UNIT_IAM = 182,
  SCAN_TAG_EXTENDED_PROPERTY = 185,
  SCAN_TAG_VIEW_COLUMN = 186,
  SCAN_TAG_FUNC_PARAMETER = 187,
  SCAN_TAG_PROC_PARAMETER = 188,
  SCAN_TAG_KEY_NAME = 190,
  SCAN_TAG_PK_OBJECT = 191,
  SCAN_TAG_UQ_OBJECT = 193,
  SCAN_TAG_SEQUENCE_VALUES = 194,
  SCAN_TAG_SYNONYM = 195,
  SCAN_TAG_SYNONYM_TARGET = 196,
  SCAN_TAG_ROLE = 197,
  SCAN_TAG_SCHEMA = 198,
  SCAN_TAG_INDEX_ROW = 199,
  SCAN_TAG_STATISTICS = 200,
  SCAN_TAG_DEFAULT = 201,
  SCAN_TAG_DEFAULT_BINDING = 202,
  SCAN_TAG_RULE = 203,
  SCAN_TAG_RULE_BINDING = 204,
  SCAN_TAG_DATA_FILE = 209,
  SCAN_TAG_DELETED_TABLE_PAGE = 210,
  SCAN_TAG_FOREIGN_KEY_STATEMENT = 229,
  SCAN_TAG_FKEY_2005 = 230,
  SCAN_TAG_CHECK_CONSTRAINT = 231,
  SCAN_TAG_FKEY_2000 = 233,
  SCAN_TAG_ALL_TABLE_PAGE = 234,
  SCAN_TAG_END = 255,
};

// The page-list tags: the tag of each catalogue page list 0 to 17.
constexpr uint8_t kPageListTags[18] = {227, 228, 218, 225, 219, 220, 221, 222, 226,
                                       212, 213, 214, 215, 223, 211, 216, 217, 232};
// The order in which the page lists are written, by tag: 211 to 223, 225 to 228, 232.
constexpr uint8_t kPageListTagOrder[18] = {211, 212, 213, 214, 215, 216, 217, 218, 219,
                                           220, 221, 222, 223, 225, 226, 227, 228, 232};

// The saved scan's path: the database path, "_MSSQL1_" and the scan mode.
std::u16string SavedScanPath(const std::u16string& databasePath, unsigned scanMode);

// Whether the saved scan at `path` is this user's file and its checksum holds. The file
// ends with the end tag, the CRC-32 of every byte before it (the end tag included) and the
// item total, so that readers still find the total in the last four bytes. A file with
// any byte changed since it was written is never loaded.
bool SavedScanChecksumHolds(const std::u16string& path);

// The checksum the saved scan at `path` ends with (the one of every byte before it), read
// as it stands; false when there is no such file of this user or it is too short for one.
bool SavedScanStoredChecksum(const std::u16string& path, uint32_t& checksum);

struct AppState;
// After a saved scan was read: the database is the file at `chosen` (the user's choice),
// not the path the scan was saved with; its data files that lay beside the saved primary
// file are taken from beside the chosen one. `moved` gets the saved path when it differed,
// else is emptied.
void UseChosenDatabasePath(AppState& app, const std::u16string& chosen, std::u16string* moved);
