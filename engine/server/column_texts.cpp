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

std::u16string PrecisionAndScale(unsigned precision, unsigned scale) {
  return u"(" + Number(precision) + u"," + Number(scale) + u")";
}

// The types a 7.0/2000 column may have, by type id, as statements name them.
const char16_t* TypeName(uint8_t typeId) {
  static constexpr struct {
    uint8_t id;
    const char16_t* name;
  } kTypes[] = {{34, u"image"},       {35, u"text"},       {36, u"uniqueidentifier"}, {48, u"tinyint"},
                {52, u"smallint"},    {56, u"int"},        {58, u"smalldatetime"},    {59, u"real"},
                {60, u"money"},       {61, u"datetime"},   {62, u"float"},            {98, u"sql_variant"},
                {99, u"ntext"},       {104, u"bit"},       {106, u"decimal"},         {108, u"numeric"},
                {122, u"smallmoney"}, {127, u"bigint"},    {165, u"varbinary"},       {167, u"varchar"},
                {173, u"binary"},     {175, u"char"},      {189, u"timestamp"},       {231, u"nvarchar"},
                {239, u"nchar"}};
  for (const auto& type : kTypes)
    if (type.id == typeId) return type.name;
  return nullptr;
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
  const char16_t* name = TypeName(typeId);
  if (!name) return NullClause(typeStatus);
  std::u16string t = name;
  switch (typeId) {
    case 35: t += collate; break;
    case 36: t += rowGuidCol ? u" ROWGUIDCOL" : u""; break;
    case 48:
    case 127: t += identityA; break;
    case 52:
    case 56: t += identityB; break;
    case 106:
    case 108: t += PrecisionAndScale(precision, scale) + identityA; break;
    case 165:
    case 167:
    case 173: t += InParentheses(length); break;
    case 175: t += InParentheses(length) + collate; break;
    case 231:
    case 239: t += InParentheses(length / 2u); break;
    default: break;  // the name alone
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

  const char16_t* known = TypeName(c.m_nTypeId);
  const std::u16string name = known ? known : u"";
  switch (c.m_nTypeId) {
    case 34:
    case 189: return name + nullClause;
    case 35:
    case 99: return name + collate() + nullClause;
    case 36: return name + sparse + (c.m_bRowGuidCol ? u" ROWGUIDCOL" : u"") + nullClause;
    case 40: return u"date" + sparse + nullClause;
    case 41: return u"time" + InParentheses(c.m_nScale) + sparse + nullClause;
    case 42: return u"datetime2" + InParentheses(c.m_nScale) + sparse + nullClause;
    case 43: return u"datetimeoffset" + InParentheses(c.m_nScale) + sparse + nullClause;
    case 48:
    case 127: return name + identity + sparse + nullClause;
    case 52:
    case 56: return name + identityWide + sparse + nullClause;
    case 106:
    case 108: return name + PrecisionAndScale(c.m_nPrecision, c.m_nScale) + identity + sparse + nullClause;
    case 165: return name + lengthPart(c.m_nLength) + sparse + nullClause;
    case 167: return name + lengthPart(c.m_nLength) + collate() + sparse + nullClause;
    case 173: return name + InParentheses(c.m_nLength) + sparse + nullClause;
    case 175: return name + InParentheses(c.m_nLength) + collate() + sparse + nullClause;
    case 231: return name + lengthPart(c.m_nLength / 2u) + collate() + sparse + nullClause;
    case 239: return name + InParentheses(c.m_nLength / 2u) + collate() + sparse + nullClause;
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
    default: return known ? name + sparse + nullClause : std::u16string();  // the name alone
  }
}

std::u16string CSqlRecoveryTool::AddTypeArguments(uint8_t form, uint8_t typeId, uint8_t precision, uint8_t scale,
                                                  uint16_t length, uint8_t status,
                                                  const std::u16string& lengthText) const {
  const char16_t* name = TypeName(typeId);
  auto quoted = [](const std::u16string& type) { return u"N'" + type + u"',"; };
  auto sized = [&](const std::u16string& type, const std::u16string& size) { return quoted(type + u"(" + size + u")"); };
  std::u16string t;
  switch (typeId) {
    case 59: t = u"[real],"; break;
    case 62: t = (form == 1 || m_app.m_bVersion2005) ? quoted(name) : quoted(name + PrecisionAndScale(precision, scale)); break;
    case 106:
    case 108: t = quoted(name + PrecisionAndScale(precision, scale)); break;
    case 165:
    case 167:
    case 173:
    case 175:
    case 189: t = sized(name, lengthText); break;
    case 231:
    case 239: t = sized(name, Number(length / 2u)); break;
    case 241: t = sized(u"xml", lengthText); break;
    default:
      if (name) t = quoted(name);  // the name alone
      break;
  }
  bool notNull = status & 1;
  if (form == 1) return t + (notNull ? u"[NOT NULL];" : u"[NULL];");
  return t + (notNull ? u"N'NOT NULL'" : u"N'NULL'");
}
