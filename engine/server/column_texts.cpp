// The column texts of CREATE TABLE in both layouts and the type arguments of sp_addtype.
// Names from the file go into brackets through QuoteName; numbers are written from the
// catalogue's integers; identity texts are the decimal texts the column readers made.
#include "engine/recovery_tool.h"
#include "engine/server/server_texts.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

std::u16string Number(unsigned value) { return text::Format("%u", value); }
std::u16string InParentheses(unsigned value) { return u"(" + Number(value) + u")"; }

// " IDENTITY(seed ,increment )" when both texts are there.
std::u16string IdentityClause(const std::u16string& seed, const std::u16string& increment) {
  if (seed.empty() || increment.empty()) return {};
  return u" IDENTITY(" + seed + u" ," + increment + u" )";
}

std::u16string NullClause(uint8_t typeStatus) { return (typeStatus & 1) ? u" NOT NULL" : u" NULL"; }

// The collate clause of a character column; a collation without a known name leaves the
// column to the database's collation rather than break the statement.
std::u16string CollateClause(const std::u16string& name) {
  return IsCollationName(name) ? u" collate " + name : std::u16string();
}

constexpr char16_t kNotForReplication[] = u" NOT FOR REPLICATION ";
constexpr char16_t kNotForReplicationWide[] = u"  NOT FOR REPLICATION ";

}  // namespace

std::u16string CSqlRecoveryTool::CreateTableColumnText(uint8_t typeId, const std::u16string& collationName,
                                                       uint8_t typeStatus, const std::u16string& identityIncrement,
                                                       const std::u16string& identitySeed, uint8_t precision,
                                                       uint8_t scale, uint16_t length, uint8_t rowGuidCol,
                                                       uint32_t notForReplication) const {
  const std::u16string identity = IdentityClause(identitySeed, identityIncrement);
  // The two spellings of NOT FOR REPLICATION, after an identity clause only.
  const std::u16string identityA = identity.empty() ? identity : identity + (notForReplication ? kNotForReplication : u"");
  const std::u16string identityB =
      identity.empty() ? identity : identity + (notForReplication ? kNotForReplicationWide : u"");
  const std::u16string collate = m_app.m_bVersion70 ? std::u16string() : CollateClause(collationName);
  std::u16string t;
  switch (typeId) {
    case 34: t = u"image"; break;
    case 35: t = u"text" + collate; break;
    case 36: t = rowGuidCol ? u"uniqueidentifier ROWGUIDCOL" : u"uniqueidentifier"; break;
    case 48: t = u"tinyint" + identityA; break;
    case 52: t = u"smallint" + identityB; break;
    case 56: t = u"int" + identityB; break;
    case 58: t = u"smalldatetime"; break;
    case 59: t = u"real"; break;
    case 60: t = u"money"; break;
    case 61: t = u"datetime"; break;
    case 62: t = u"float"; break;
    case 98: t = u"sql_variant"; break;
    case 99: t = u"ntext"; break;
    case 104: t = u"bit"; break;
    case 106: t = u"decimal(" + Number(precision) + u"," + Number(scale) + u")" + identityA; break;
    case 108: t = u"numeric(" + Number(precision) + u"," + Number(scale) + u")" + identityA; break;
    case 122: t = u"smallmoney"; break;
    case 127: t = u"bigint" + identityA; break;
    case 165: t = u"varbinary" + InParentheses(length); break;
    case 167: t = u"varchar" + InParentheses(length); break;
    case 173: t = u"binary" + InParentheses(length); break;
    case 175: t = u"char" + InParentheses(length) + collate; break;
    case 189: t = u"timestamp"; break;
    case 231: t = u"nvarchar" + InParentheses(length / 2u); break;
    case 239: t = u"nchar" + InParentheses(length / 2u); break;
    default: break;
  }
  return t + NullClause(typeStatus);
}

std::u16string CSqlRecoveryTool::CreateTableColumnText2005(const StructTableInfo& table,
                                                           const StructColumnInfo& column) {
  const StructColumnInfo& c = column;
  std::u16string nullClause = NullClause(c.m_byStatus);
  const bool hasIdentity = !c.m_strIdentitySeed.empty() && !c.m_strIdentityIncrement.empty();

  // A column of a user type names its type.
  if (c.m_nTypeId != c.m_byUserType) {
    for (const StructUserType& type : m_pUserTypes) {
      if (type.m_nTypeId != c.m_nUserTypeId) continue;
      std::u16string t = QuoteName(type.m_strName);
      if (hasIdentity) {
        t += u" IDENTITY(" + c.m_strIdentitySeed + u"," + c.m_strIdentityIncrement + u")";
        if (table.m_bIdentityNotForReplication) t += kNotForReplication;
      }
      return t + nullClause;
    }
  }

  // A computed column is its definition.
  if (c.m_bComputed) {
    std::u16string problem;
    std::u16string definition = ComputedColumnDefinition(table, c, problem);
    if (!definition.empty() && problem.empty()) return u"AS " + definition + (c.m_bPersisted ? u" PERSISTED" : u"");
    // Kept out: the column holds no values of its own, so it must take none.
    if (!problem.empty()) nullClause = NullClause(0);
  }

  const std::u16string sparse = c.m_bSparse ? u" SPARSE" : u"";
  std::u16string identity = IdentityClause(c.m_strIdentitySeed, c.m_strIdentityIncrement);
  std::u16string identityWide = identity;
  if (!identity.empty() && table.m_bIdentityNotForReplication) {
    identity += kNotForReplication;
    identityWide += kNotForReplicationWide;
  }
  const bool isMax = m_app.m_bVersion2005 && c.m_nMaxLength == 0xFFFF;
  // varbinary, varchar and nvarchar: the length, (max), or for a (max) column read from a
  // 2000 server half the stored length.
  auto lengthPart = [&](unsigned length) {
    if (!isMax) return InParentheses(length);
    return m_app.m_bServerVersion2000 ? InParentheses(c.m_nLength / 2u) : std::u16string(u"(max)");
  };
  auto collate = [&] { return CollateClause(CollationNameFromId(c.m_nCollationId)); };

  switch (c.m_nTypeId) {
    case 34: return u"image" + nullClause;
    case 35: return u"text" + collate() + nullClause;
    case 36: return u"uniqueidentifier" + sparse + (c.m_bRowGuidCol ? u" ROWGUIDCOL" : u"") + nullClause;
    case 40: return u"date" + sparse + nullClause;
    case 41: return u"time" + InParentheses(c.m_nScale) + sparse + nullClause;
    case 42: return u"datetime2" + InParentheses(c.m_nScale) + sparse + nullClause;
    case 43: return u"datetimeoffset" + InParentheses(c.m_nScale) + sparse + nullClause;
    case 48: return u"tinyint" + identity + sparse + nullClause;
    case 52: return u"smallint" + identityWide + sparse + nullClause;
    case 56: return u"int" + identityWide + sparse + nullClause;
    case 58: return u"smalldatetime" + sparse + nullClause;
    case 59: return u"real" + sparse + nullClause;
    case 60: return u"money" + sparse + nullClause;
    case 61: return u"datetime" + sparse + nullClause;
    case 62: return u"float" + sparse + nullClause;
    case 98: return u"sql_variant" + sparse + nullClause;
    case 99: return u"ntext" + collate() + nullClause;
    case 104: return u"bit" + sparse + nullClause;
    case 106:
      return u"decimal(" + Number(c.m_nPrecision) + u"," + Number(c.m_nScale) + u")" + identity + sparse + nullClause;
    case 108:
      return u"numeric(" + Number(c.m_nPrecision) + u"," + Number(c.m_nScale) + u")" + identity + sparse + nullClause;
    case 122: return u"smallmoney" + sparse + nullClause;
    case 127: return u"bigint" + identity + sparse + nullClause;
    case 165: return u"varbinary" + lengthPart(c.m_nLength) + sparse + nullClause;
    case 167: return u"varchar" + lengthPart(c.m_nLength) + collate() + sparse + nullClause;
    case 173: return u"binary" + InParentheses(c.m_nLength) + sparse + nullClause;
    case 175: return u"char" + InParentheses(c.m_nLength) + collate() + sparse + nullClause;
    case 189: return u"timestamp" + nullClause;
    case 231: return u"nvarchar" + lengthPart(c.m_nLength / 2u) + collate() + sparse + nullClause;
    case 239: return u"nchar" + InParentheses(c.m_nLength / 2u) + collate() + sparse + nullClause;
    case 240:
      if (m_app.m_bVersion2008) {
        switch (c.m_byUserType) {
          case 128: return u"HIERARCHYID" + sparse + nullClause;
          case 129:
          case 131: return u"GEOMETRY" + nullClause;
          case 130: return u"GEOGRAPHY" + nullClause;
          default: break;
        }
      }
      // A CLR type of the database's own assemblies, which are not rebuilt: its values
      // are saved as the bytes they are, so that the table and its other columns are.
      return u"varbinary(max)" + nullClause;
    case 241:
      return u"xml" + sparse + (c.m_bColumnSet ? std::u16string(u" COLUMN_SET FOR ALL_SPARSE_COLUMNS") : nullClause);
    default: return {};
  }
}

std::u16string CSqlRecoveryTool::AddTypeArguments(uint8_t form, uint8_t typeId, uint8_t precision, uint8_t scale,
                                                  uint16_t length, uint8_t status,
                                                  const std::u16string& lengthText) const {
  auto sized = [&](const char16_t* name, const std::u16string& size) { return u"N'" + std::u16string(name) + u"(" + size + u")',"; };
  auto exact = [&](const char16_t* name) { return sized(name, Number(precision) + u"," + Number(scale)); };
  std::u16string t;
  switch (typeId) {
    case 34: t = u"N\'image\',"; break;
    case 35: t = u"N\'text\',"; break;
    case 36: t = u"N\'uniqueidentifier\',"; break;
    case 48: t = u"N\'tinyint\',"; break;
    case 52: t = u"N\'smallint\',"; break;
    case 56: t = u"N\'int\',"; break;
    case 58: t = u"N\'smalldatetime\',"; break;
    case 59: t = u"[real],"; break;
    case 60: t = u"N\'money\',"; break;
    case 61: t = u"N\'datetime\',"; break;
    case 62: t = (form == 1 || m_app.m_bVersion2005) ? std::u16string(u"N\'float\',") : exact(u"float"); break;
    case 98: t = u"N\'sql_variant\',"; break;
    case 99: t = u"N\'ntext\',"; break;
    case 104: t = u"N\'bit\',"; break;
    case 106: t = exact(u"decimal"); break;
    case 108: t = exact(u"numeric"); break;
    case 122: t = u"N\'smallmoney\',"; break;
    case 127: t = u"N\'bigint\',"; break;
    case 165: t = sized(u"varbinary", lengthText); break;
    case 167: t = sized(u"varchar", lengthText); break;
    case 173: t = sized(u"binary", lengthText); break;
    case 175: t = sized(u"char", lengthText); break;
    case 189: t = sized(u"timestamp", lengthText); break;
    case 231: t = sized(u"nvarchar", Number(length / 2u)); break;
    case 239: t = sized(u"nchar", Number(length / 2u)); break;
    case 241: t = sized(u"xml", lengthText); break;
    default: break;
  }
  bool notNull = status & 1;
  if (form == 1) return t + (notNull ? u"[NOT NULL];" : u"[NULL];");
  return t + (notNull ? u"N'NOT NULL'" : u"N'NULL'");
}
