/*
 * Turns a FILESTREAM pointer into the path of the file that holds the value. ReadFileStreamValue
 * takes the name from FileStreamFileName, looks up the table's folder in a map kept on the tool,
 * and joins that folder, the column's GUID and the name. The file is opened here only to prove it
 * can be read; the value keeps its path. A failure at any step leaves the path empty or unopened
 * and ends in the same NULL literal and log line.
 */
#include "engine/rows/filestream_values.h"

#include "engine/recovery_tool.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

// The kind byte 3 puts the name's numbers at byte 36, any other kind at byte 1.
constexpr uint8_t kLongPointerKind = 3;
constexpr size_t kLongPointerName = 36;
constexpr size_t kShortPointerName = 1;
// Two 32-bit numbers and one 16-bit number, 4 + 4 + 2 bytes, so a long pointer needs at least 46
// bytes and a short one 11.
constexpr size_t kNameBytes = 10;

// The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 does not
// fit a signed int.
uint32_t U32At(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// A folder name the catalogue gave: a GUID's text, never a path of its own.
bool IsPlainFolderName(const std::u16string& name) {
  // The name becomes one path component: an empty one would name the parent folder itself, and
  // ".." would climb out of it.
  return !name.empty() && name.find(u'/') == std::u16string::npos && name.find(u'\\') == std::u16string::npos &&
         name != u"." && name != u"..";
}

}  // namespace

bool IsFileStreamColumn(const CSqlRecoveryTool& tool, const StructColumnInfo& column) {
  return column.m_bFileStream != 0 && column.m_nTypeId == sqltype::kVarBinary && tool.App().m_bVersion2008 != 0;
}

std::u16string FileStreamFileName(const uint8_t* pointer, size_t count) {
  if (!pointer || count == 0) return {};
  size_t at = pointer[0] == kLongPointerKind ? kLongPointerName : kShortPointerName;
  if (count < at + kNameBytes) return {};
  const uint8_t* p = pointer + at;
  // The numbers are little-endian: 10 00 00 00, 2A 00 00 00, 05 00 gives "00000010-0000002a-0005".
  return text::Format("%08x-%08x-%04x", U32At(p), U32At(p + 4), static_cast<unsigned>(p[8] | (p[9] << 8)));
}

void ReadFileStreamValue(CSqlRecoveryTool& tool, const StructTableInfo& table, const StructColumnInfo& column,
                         const uint8_t* pointer, size_t count, ColumnValue& value) {
  value.grid = u"VarBinaryData";
  value.bytes.clear();
  value.links.clear();
  std::u16string name = FileStreamFileName(pointer, count);
  std::u16string path;
  const std::u16string& folder = tool.App().m_strFileStreamFolder;
  if (!name.empty() && !folder.empty() && IsPlainFolderName(table.m_strRowsetGuid) &&
      IsPlainFolderName(column.m_strColumnGuid)) {
    // The table's folder may lie anywhere below the chosen one; a search that finds none
    // must not leave another table's folder in place.
    auto cached = tool.m_mapFileStreamFolders.find(table.m_strRowsetGuid);
    // The tree is searched once per table GUID. A miss is stored too, as an empty path, so later
    // rows of the table do not repeat the search.
    if (cached == tool.m_mapFileStreamFolders.end()) {
      tool.m_strFileStreamPath.clear();
      tool.FindFileInTree(folder, table.m_strRowsetGuid);
      cached = tool.m_mapFileStreamFolders.emplace(table.m_strRowsetGuid, tool.m_strFileStreamPath).first;
    }
    if (!cached->second.empty())
      path = platform::JoinPath(platform::JoinPath(cached->second, column.m_strColumnGuid), name);
  }
  platform::ReadOnlyFile file;
  if (!path.empty() && file.Open(path)) {
    value.file = path;
    return;
  }
  value.literal = u"NULL";
  tool.LogLine(u"Table " + (table.m_strDisplayName.empty() ? table.m_strName : table.m_strDisplayName) +
               u", column " + column.m_strName + u": the FILESTREAM file " +
               (name.empty() ? u"(no name in the record)" : name) + u" was not found" +
               (path.empty() ? u"" : u" at " + path) + u"; the value is left NULL.");
}
