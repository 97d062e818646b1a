// The schema and database-principal rows of the 2005-and-later catalogue, read into the
// schema and role lists; during a save into a server each one is also created there.
#include <array>

#include "engine/recovery_tool.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// Schema rows (object 64).
constexpr size_t kSchemaClass = 4;     // 31 and 32 are other classes of the same table
constexpr size_t kSchemaId = 5;
constexpr size_t kSchemaSubId = 9;     // not 0: not a schema
constexpr size_t kSchemaPageIndexId = 6;  // page header: only the clustered index holds rows

// Principal rows (object 27).
constexpr uint8_t kPrincipalFixedEnd = 29;
constexpr size_t kPrincipalId = 4;
constexpr size_t kPrincipalType = 8;  // one UTF-16 letter: 'R' a database role, 'S', 'U', 'G' users, ...
constexpr char16_t kDatabaseRole = u'R';

// A name held in the row's first variable column, up to its first NUL.
std::u16string FirstVariableName(const CatalogueRow& row) {
  std::u16string name = row.VariableUtf16(0);
  size_t nul = name.find(u'\0');
  if (nul != std::u16string::npos) name.resize(nul);
  return name;
}

constexpr std::array<std::u16string_view, 14> kBuiltInSchemas = {
    u"PRIMARY", u"db_accessadmin", u"db_backupoperator", u"db_datareader", u"db_datawriter",
    u"db_ddladmin", u"db_denydatareader", u"db_denydatawriter", u"db_owner", u"db_securityadmin",
    u"dbo", u"guest", u"INFORMATION_SCHEMA", u"sys"};
constexpr std::array<std::u16string_view, 10> kBuiltInRoles = {
    u"db_accessadmin", u"db_backupoperator", u"db_datareader", u"db_datawriter", u"db_ddladmin",
    u"db_denydatareader", u"db_denydatawriter", u"db_owner", u"db_securityadmin", u"public"};

template <size_t N>
bool IsBuiltIn(const std::array<std::u16string_view, N>& names, const std::u16string& name) {
  for (std::u16string_view builtIn : names)
    if (text::EqualsNoCase(builtIn, name)) return true;
  return false;
}

}  // namespace

std::u16string SchemaStatement(const std::u16string& name) {
  // Every database has the built-in schemas already: sending them only adds refusals.
  if (name.empty() || IsBuiltIn(kBuiltInSchemas, name)) return {};
  return u"Create Schema " + QuoteName(name) + u" Authorization [dbo]";
}

std::u16string RoleStatement(const std::u16string& name, char16_t principalType) {
  // Users (of logins, of Windows accounts, dbo, guest) and application roles are no
  // roles; the fixed roles and public exist in every database.
  if (principalType != kDatabaseRole || name.empty() || IsBuiltIn(kBuiltInRoles, name)) return {};
  return u"CREATE ROLE " + QuoteName(name) + u" AUTHORIZATION [dbo]";
}

void CSqlRecoveryTool::WriteSchemaScripts() {
  CounterReset();
  WalkOptions options;
  options.readDeletedRows = false;
  options.countRows = false;
  int finished = WalkCataloguePages(
      m_arrSchemaPages,
      [&](const Page& page, const CatalogueRow& row) {
        if (page.U8(kSchemaPageIndexId) != 1) return true;
        uint8_t kind = row.U8(kSchemaClass);
        if (kind == 31 || kind == 32) return true;
        if (row.U16(kSchemaSubId) != 0) return true;
        StructIdName& schema = AddSchema();
        schema.m_nId = static_cast<uint16_t>(row.U32(kSchemaId));
        schema.m_strName = FirstVariableName(row);
        // Refusals (the schema exists, no right) change nothing; during the scan there is
        // no destination and nothing is sent.
        if (!m_app.m_bScriptPreview && m_pConnection) SendStatement(SchemaStatement(schema.m_strName));
        ++m_app.m_nRecordCount;
        return true;
      },
      options);
  // A stop leaves the list as read; otherwise the list is never empty.
  if (finished && m_pSchemas.empty()) {
    StructIdName& dbo = AddSchema();
    dbo.m_nId = 1;
    dbo.m_strName = u"dbo";
  }
}

void CSqlRecoveryTool::WriteRoleScripts() {
  WalkOptions options;
  options.readDeletedRows = false;
  options.countRows = false;
  WalkCataloguePages(
      m_arrPrincipalPages,
      [&](const Page&, const CatalogueRow& row) {
        if (static_cast<uint8_t>(row.FixedEnd()) != kPrincipalFixedEnd) return true;
        // SQL logins' users are not roles; every other principal is kept as one.
        if (row.U8(kPrincipalType) == 'S' && row.U8(kPrincipalType + 1) == 0) return true;
        StructIdName& role = AddRole();
        role.m_nId = static_cast<uint16_t>(row.U32(kPrincipalId));
        role.m_strName = FirstVariableName(row);
        if (!m_app.m_bScriptPreview && m_pConnection)
          SendStatement(RoleStatement(role.m_strName, static_cast<char16_t>(row.U16(kPrincipalType))));
        ++m_app.m_nRecordCount;
        return true;
      },
      options);
}

std::u16string CSqlRecoveryTool::GetSchemaName(const StructTableInfo& table) const {
  return SchemaNameOfId(table.m_nSchemaId);
}
