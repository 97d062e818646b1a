// User data types: read straight from the type rows, recorded in the user-type list on
// every call (the repair's call only fills the list), and scripted as "create type" or
// sp_addtype statements.
#include "engine/scripts/object_statements.h"
#include "engine/scripts/script_run.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

using scripts::Keep;
using scripts::ScriptRun;
using scripts::WalkEnd;

namespace {

// The one system type whose id is a user type's: sysname, an alias of nvarchar(128) that
// every database has already. User types start above it.
constexpr uint32_t kSysnameTypeId = 256;
constexpr size_t kUserTypeId2000 = 6;

// Type rows of the 2005-and-later layout.
constexpr size_t kFixedEnd2005 = 2;
constexpr uint16_t kTypeRowFixedEnd = 49;
constexpr size_t kTypeId2005 = 4;
constexpr size_t kUserTypeByte2005 = 5;
constexpr size_t kSchemaId2005 = 8;
constexpr size_t kTypeCode2005 = 12;
constexpr size_t kLength2005 = 13;
constexpr size_t kPrecision2005 = 15;
constexpr size_t kScale2005 = 16;
constexpr size_t kStatus2005 = 21;
constexpr size_t kDefaultId2005 = 41;
constexpr size_t kRuleId2005 = 45;
constexpr size_t kNameEnd2005 = 55;
constexpr size_t kNameStart2005 = 57;

// Type rows of the 7.0/2000 layout.
constexpr size_t kTypeCode2000 = 4;
constexpr size_t kStatus2000 = 5;
constexpr size_t kUserTypeByte2000 = 7;
constexpr size_t kLength2000 = 8;
constexpr size_t kPrecision2000 = 10;
constexpr size_t kScale2000 = 11;
constexpr size_t kDefaultId2000 = 12;
constexpr size_t kRuleId2000 = 16;
constexpr size_t kNotUserTypeAt24 = 24;
constexpr uint8_t kNotUserTypeValue24 = 11;
constexpr size_t kNotUserTypeAt28 = 28;
constexpr uint8_t kNotUserTypeValue28 = 12;
constexpr size_t kNameEnd2000 = 35;
constexpr size_t kNameStart2000 = 37;
constexpr size_t kNameEnd70 = 31;
constexpr size_t kNameStart70 = 33;

// Every user type the rows hold stands once in the list: a later call (a preview, a save)
// reads the same rows again and adds only what the list lacks.
void RecordUserType(CSqlRecoveryTool& tool, StructUserType&& type) {
  for (const StructUserType& known : tool.m_pUserTypes)
    if (known.m_nTypeId == type.m_nTypeId && known.m_nSchemaId == type.m_nSchemaId && known.m_strName == type.m_strName &&
        known.m_nDefaultId == type.m_nDefaultId && known.m_nRuleId == type.m_nRuleId)
      return;
  tool.m_pUserTypes.Append(std::move(type));
}

std::u16string RowName(const Page& page, const CatalogueRow& row, size_t endAt, size_t start) {
  std::vector<uint8_t> bytes = scripts::ObjectValueRow::Bytes(page, row, endAt, start);
  return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
}

// The walk both writers share: `statementOf` reads one live row, records it when it is a
// user type and gives its name and statement; false when the row is no user type.
template <class StatementOf>
void WriteTypes(CSqlRecoveryTool& tool, ScriptMode mode, bool progress, StatementOf statementOf) {
  ScriptRun run(tool, mode, u"DataTypes.txt");
  run.Start(static_cast<int64_t>(tool.m_arrTypePages.size()), progress);
  WalkEnd end = scripts::WalkPages(tool, tool.m_arrTypePages, progress, [&](const Page& page) {
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      std::u16string name;
      std::u16string statement;
      int taken = statementOf(page, row, name, statement);
      if (taken < 0) continue;  // skipped, not counted
      if (taken > 0) {
        if (run.Preview() && scripts::SelectedByName(run.Selected(), name)) {
          run.Show(statement);
          return false;
        }
        if (run.Saving()) run.Send(statement, Keep::kUnlessExisting);
      }
      run.Count();
    }
    return true;
  });
  if (end == WalkEnd::kCompleted) run.End();
}

}  // namespace

void CSqlRecoveryTool::WriteTypeScripts2005(ScriptMode mode) {
  bool version2005 = m_app.m_bVersion2005 != 0;
  WriteTypes(*this, mode, true, [&](const Page& page, const CatalogueRow& row, std::u16string& name,
                                    std::u16string& statement) {
    uint8_t status = row.StatusA();
    if (status == 0x10 || row.IsGhost() || row.U16(kFixedEnd2005) != kTypeRowFixedEnd) return -1;
    if (row.U8(kUserTypeByte2005) == 0 || row.U32(kTypeId2005) == kSysnameTypeId) return 0;
    StructUserType type;
    type.m_nTypeId = row.U32(kTypeId2005);
    type.m_nSchemaId = row.U32(kSchemaId2005);
    type.m_nDefaultId = row.U32(kDefaultId2005);
    type.m_nRuleId = row.U32(kRuleId2005);
    type.m_strName = RowName(page, row, kNameEnd2005, kNameStart2005);
    name = type.m_strName;
    RecordUserType(*this, std::move(type));
    uint8_t typeCode = row.U8(kTypeCode2005);
    uint16_t length = row.U16(kLength2005);
    uint8_t precision = row.U8(kPrecision2005);
    uint8_t scale = row.U8(kScale2005);
    uint8_t typeStatus = row.U8(kStatus2005);
    bool fallback = false;
    statement = scripts::CreateTypeStatement(name, typeCode, length, precision, scale, typeStatus, version2005, fallback);
    if (fallback)
      statement = u"EXEC sp_addtype " + QuoteNameLiteral(name) + u"," +
                  AddTypeArguments(2, typeCode, precision, scale, length, typeStatus, text::Format("%d", length));
    return 1;
  });
}

void CSqlRecoveryTool::WriteTypeScripts2000(ScriptMode mode) {
  bool version70 = m_app.m_bVersion70 != 0;
  WriteTypes(*this, mode, false, [&](const Page& page, const CatalogueRow& row, std::u16string& name,
                                     std::u16string& statement) {
    if (row.IsGhost()) return -1;
    if (row.U8(kUserTypeByte2000) == 0 || row.U8(kNotUserTypeAt24) == kNotUserTypeValue24 ||
        row.U8(kNotUserTypeAt28) == kNotUserTypeValue28 || row.U16(kUserTypeId2000) == kSysnameTypeId)
      return 0;
    StructUserType type;
    type.m_nTypeId = row.U32(kTypeCode2000);
    type.m_nDefaultId = row.U32(kDefaultId2000);
    type.m_nRuleId = row.U32(kRuleId2000);
    type.m_strName = version70 ? RowName(page, row, kNameEnd70, kNameStart70) : RowName(page, row, kNameEnd2000, kNameStart2000);
    name = type.m_strName;
    RecordUserType(*this, std::move(type));
    uint16_t length = row.U16(kLength2000);
    statement = u"EXEC sp_addtype " + QuoteNameLiteral(name) + u"," +
                AddTypeArguments(1, row.U8(kTypeCode2000), row.U8(kPrecision2000), row.U8(kScale2000), length,
                                 row.U8(kStatus2000), text::Format("%d", length));
    return 1;
  });
}
