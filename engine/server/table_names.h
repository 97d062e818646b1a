// The names under which tables reach the destination, and lookups the statement writers
// share.
#pragma once

#include <string>
#include <string_view>

#include "engine/catalogue_records.h"
#include "engine/record_list.h"
#include "platform/text.h"

// "_$$dup1" ... "_$$dup9": the retries of a table whose name a live database already
// holds; "_$$dupA" marks a save-list entry whose table found no free name.
inline constexpr std::u16string_view kDuplicateSuffixStart = u"_$$dup";
inline constexpr const char16_t* kNoFreeNameSuffix = u"_$$dupA";
// In the map of the tables a save created, in place of a suffix: a table whose worker ended
// without a final report. Created or not, it holds part of its rows at most, and nothing
// more goes onto it.
inline constexpr const char16_t* kUnfinishedTableMark = u"_$$dupU";
inline std::u16string DuplicateSuffix(int attempt) {
  return std::u16string(kDuplicateSuffixStart) + static_cast<char16_t>(u'0' + attempt);
}

// A bracketed name with `suffix` put inside its closing bracket: [dbo].[T] -> [dbo].[T_$$dup1].
inline std::u16string NameWithSuffix(const std::u16string& quotedName, const std::u16string& suffix) {
  if (suffix.empty() || quotedName.empty() || quotedName.back() != u']') return quotedName + suffix;
  return quotedName.substr(0, quotedName.size() - 1) + suffix + u"]";
}

// The suffix that a save-list entry carries ("" when none): everything from its first
// "_$$dup" on; what stands before it is the table's display name.
inline std::u16string SaveEntrySuffix(const std::u16string& entry) {
  size_t at = entry.find(kDuplicateSuffixStart);
  return at == std::u16string::npos ? std::u16string() : entry.substr(at);
}
inline std::u16string SaveEntryTableName(const std::u16string& entry) {
  return entry.substr(0, entry.find(kDuplicateSuffixStart));
}

// The first table whose display name is `displayName`, letter case aside; null when none.
template <class Tables>
auto FindSaveTable(Tables& tables, const std::u16string& displayName) -> decltype(&*tables.begin()) {
  for (auto& table : tables)
    if (text::EqualsNoCase(table.m_strDisplayName, displayName)) return &table;
  return nullptr;
}

// A deleted-rows twin takes no primary key, unique constraint or unique index: its rows
// may repeat what they forbid (a row deleted and then written again), and the key names
// belong to its source table.
inline bool IsDeletedRowsTwin(const StructTableInfo& table) { return table.m_byKind == 2; }

// The first table with this object id; null when none has it.
inline const StructTableInfo* TableOfId(const RecordList<StructTableInfo>& tables, uint32_t objectId) {
  for (const StructTableInfo& table : tables)
    if (table.m_nObjectId == objectId) return &table;
  return nullptr;
}

// The first column of the table with this id; null when none has it.
inline const StructColumnInfo* ColumnOfId(const StructTableInfo& table, uint32_t columnId) {
  for (const StructColumnInfo& column : table.m_pColumns)
    if (column.m_nColumnId == columnId) return &column;
  return nullptr;
}

// The user type of a 7.0/2000 column: type code and 16-bit user type id agree (the type
// status byte between them is left out); null for a built-in type.
inline const StructUserType* UserTypeOf2000(const RecordList<StructUserType>& types, const StructColumnInfo& column) {
  if (column.m_nTypeId == column.m_byUserType) return nullptr;
  constexpr uint32_t kTypeAndUserType = 0xFFFF00FFu;
  for (const StructUserType& type : types)
    if ((type.m_nTypeId & kTypeAndUserType) == (column.m_nTypeInfo & kTypeAndUserType)) return &type;
  return nullptr;
}
