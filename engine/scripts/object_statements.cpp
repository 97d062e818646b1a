/*
 * Rewrites the heads of stored CREATE texts and assembles type, sequence, synonym, statistics and
 * rule-binding statements as strings. The head rewriters share one lexer-driven routine and differ
 * in the keywords they accept; the others append their clauses in a fixed order. Names are quoted
 * here, while table names, column lists and filters that arrive already built are not quoted again
 * as names. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "engine/scripts/object_statements.h"

#include <algorithm>

#include "engine/scripts/definition_lexer.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace scripts {

namespace {

bool StaysInDefaultSchema(const std::u16string& schema) {
  return schema.empty() || text::EqualsNoCase(schema, u"dbo");
}

// The head of a CREATE of one of `keywords` made to name its object in `schema`, read as
// the server reads it (comments and literals before the head are passed over): the schema
// put in before a bare name, and a schema, database or server that the head gives in place
// of the catalogue's replaced by it, as a trigger's table is: sent as written, the object
// would land in another schema, beside the user's own on a live database.
std::u16string QualifyHead(const std::u16string& text, const std::u16string& schema,
                           std::initializer_list<std::u16string_view> keywords) {
  DefinitionLexer lexer(text);
  if (!lexer.IsWord(lexer.Next(), u"CREATE")) return text;
  Token t = lexer.Next();
  // OR ALTER is only stepped over here and stays in the returned text; dropping it is left to the
  // caller.
  if (lexer.IsWord(t, u"OR")) {
    if (!lexer.IsWord(lexer.Next(), u"ALTER")) return text;
    t = lexer.Next();
  }
  bool kind = false;
  for (std::u16string_view keyword : keywords) kind = kind || lexer.IsWord(t, keyword);
  if (!kind) return text;
  MultipartName name = ReadMultipartName(lexer, lexer.Next());
  if (name.parts.empty()) return text;
  if (name.parts.size() == 1) {
    if (StaysInDefaultSchema(schema)) return text;
    // The name's begin and end are offsets into the text, so everything around it, comments
    // included, is kept. With schema sales, CREATE VIEW v becomes CREATE VIEW [sales].v.
    return text.substr(0, name.begin) + QuoteName(schema) + u"." + text.substr(name.begin);
  }
  // The 7.0/2000 layout names no schema: its objects go where its tables go, in the
  // default one.
  const std::u16string expected = schema.empty() ? std::u16string(u"dbo") : schema;
  // Compared as statements write names (a line break written out).
  if (name.parts.size() == 2 && text::EqualsNoCase(SentName(name.parts[0]), SentName(expected))) return text;
  // Only the last part of the name survives. With schema sales, both dbo.v and db.sales.v become
  // [sales].[v], since three parts never pass the test above; with an empty schema, old.v becomes
  // [v].
  const std::u16string qualified =
      schema.empty() ? QuoteName(name.parts.back()) : QuoteTableName(schema, name.parts.back());
  return text.substr(0, name.begin) + qualified + text.substr(name.end);
}

}  // namespace

std::u16string QualifyProcedureHead(const std::u16string& text, const std::u16string& schema) {
  return QualifyHead(text, schema, {u"PROCEDURE", u"PROC"});
}

std::u16string QualifyFunctionHead(const std::u16string& text, const std::u16string& schema) {
  return QualifyHead(text, schema, {u"FUNCTION"});
}

std::u16string QualifyViewHead(const std::u16string& text, const std::u16string& schema) {
  return QualifyHead(text, schema, {u"VIEW"});
}

std::u16string QualifyDefaultHead(const std::u16string& text, const std::u16string& schema) {
  return QualifyHead(text, schema, {u"DEFAULT"});
}

std::u16string QualifyRuleHead(const std::u16string& text) { return QualifyHead(text, u"", {u"RULE"}); }

// Names are bracketed first and the result is then made a string literal, because sp_bindrule
// takes its arguments as strings. The joined form has no space before the first literal.
std::u16string BindRuleToColumnStatement(const std::u16string& rule, const std::u16string& bracketedTable,
                                         const std::u16string& column, bool joinedHead) {
  return std::u16string(joinedHead ? u"EXEC sp_bindrule" : u"EXEC sp_bindrule ") + QuoteLiteral(QuoteName(rule)) + u"," +
         QuoteLiteral(bracketedTable + u"." + QuoteName(column));
}

TriggerSettings TriggerSettingsOf(uint8_t settings, bool format2000) {
  constexpr const char16_t* kNullsOff = u"Set ANSI_NULLS OFF";
  constexpr const char16_t* kNullsOn = u"Set ANSI_NULLS ON";
  constexpr const char16_t* kQuotedOff = u" Set Quoted_identifier OFF";
  constexpr const char16_t* kQuotedOn = u" Set Quoted_identifier ON";
  // The two formats keep the settings in different bits; the values are compared whole.
  uint8_t nullsOnly = format2000 ? 0x20 : 4;
  // In the 2000 format 0x20 alone turns on only ANSI_NULLS and 0x40 alone only quoted identifiers.
  // Both bits together, 0x60, match none of the tests below and reach the last return with both
  // settings on.
  uint8_t quotedOnly = format2000 ? 0x40 : 8;
  if (settings == 0) return {kNullsOff, kQuotedOff};
  if (settings == nullsOnly) return {kNullsOn, kQuotedOff};
  if (settings == quotedOnly) return {kNullsOff, kQuotedOn};
  return {kNullsOn, kQuotedOn};
}

std::u16string CreateTypeStatement(const std::u16string& name, uint8_t typeCode, uint16_t length, uint8_t precision,
                                   uint8_t scale, uint8_t status, bool version2005, bool& fallback) {
  // Cleared first, so an empty result with the flag still false can only mean a table type.
  fallback = false;
  std::u16string nullability = (status & 1) ? u"NOT NULL" : u"NULL";
  // Zero precision leaves out the parenthesised pair, so the server's own default applies; 10 and
  // 2 give "decimal (10,2) ".
  auto exact = [&](const char16_t* base) {
    std::u16string s = std::u16string(u" from ") + base + u" ";
    if (precision != 0) s += text::Format("(%d,%d) ", precision, scale);
    return s + nullability;
  };
  std::u16string rest;
  switch (typeCode) {
    case 165:
      // A length of 65535 marks the max form; a bounded varbinary is left to the caller's other
      // form.
      if (length != 65535) {
        fallback = true;
        return {};
      }
      rest = u" from [varbinary](max) " + nullability;
      break;
    case 42: rest = u" from Datetime2 " + nullability; break;
    case 231:
      // The length is in bytes, two to a character, so 100 gives nvarchar(50).
      rest = version2005 && length == 65535 ? u" from nvarchar(max) " + nullability
                                            : u" from nvarchar" + text::Format("(%d)", length / 2) + nullability;
      break;
    case 127: rest = u" from bigint " + nullability; break;
    case 106: rest = exact(u"decimal"); break;
    case 108: rest = exact(u"numeric"); break;
    case 104: rest = u" from bit " + nullability; break;
    case 48: rest = u" from tinyint " + nullability; break;
    case 56: rest = u" from int " + nullability; break;
    case 243: return {};  // a table type has no statement here
    default:
      fallback = true;
      return {};
  }
  return u"create type " + QuoteName(name) + rest;
}

std::u16string SequenceStatement(const StructSequenceInfo& sequence, const StructSequenceValues& values,
                                 const std::u16string& schema) {
  std::u16string s = u"Create Sequence " + QuoteTableName(schema, sequence.m_strName);
  // Tells the loop below that the number of a decimal or numeric may need its sign added from a
  // separate field.
  bool exactType = values.m_nTypeId == 106 || values.m_nTypeId == 108;
  switch (values.m_nTypeId) {
    case 127: s += u" As Bigint"; break;
    case 56: s += u" As int"; break;
    case 52: s += u" As smallint"; break;
    case 48: s += u" As tinyint"; break;
    case 108: s += u" As numeric" + text::Format("(%d,%d)", values.m_nPrecision, values.m_nScale); break;
    case 106: s += u" As decimal" + text::Format("(%d,%d)", values.m_nPrecision, values.m_nScale); break;
    default: break;
  }
  // The references point into the caller's values, so these entries must not outlive this call.
  struct Value {
    const char16_t* piece;
    int64_t number;
    const std::u16string& sign;
    const std::u16string& exact;
  };
  const Value parts[] = {
      {u" Start With ", values.m_nStartValue, values.m_strStartSign, values.m_strStartText},
      {u" Increment By ", values.m_nIncrement, values.m_strIncrementSign, values.m_strIncrementText},
      {u" Minvalue ", values.m_nMinValue, values.m_strMinSign, values.m_strMinText},
      {u" Maxvalue ", values.m_nMaxValue, values.m_strMaxSign, values.m_strMaxText},
  };
  // For decimal and numeric without exact text, the number must be a magnitude: sign "-" with 5
  // gives -5. Integer types carry their own sign in the number.
  for (const Value& v : parts) {
    s += v.piece;
    // A decimal bound can exceed 64 bits; its exact text is whole where the reader kept it.
    if (!v.exact.empty())
      s += v.exact;
    else
      s += (exactType && v.sign == u"-" ? u"-" : u"") + text::Format("%lld", static_cast<long long>(v.number));
  }
  // Zero leaves the size out, and a bare Cache lets the server choose it.
  std::u16string cache = sequence.m_nIntProp ? text::Format("%u", sequence.m_nIntProp) : std::u16string();
  // 0x100 stands for cycling and 0x200 for caching, 0x300 for both; any other value adds neither
  // clause.
  switch (sequence.m_nStatus) {
    case 0: s += u" No Cycle No Cache"; break;
    case 0x100: s += u" Cycle No Cache"; break;
    case 0x200: s += u" No Cycle Cache " + cache; break;
    case 0x300: s += u" Cycle Cache " + cache; break;
    default: break;
  }
  return s;
}

std::u16string RequoteMultipartName(std::u16string_view stored) {
  std::u16string out;
  size_t i = 0;
  size_t parts = 0;
  // Gives up on splitting: whatever has been gathered in out is dropped and the full stored string
  // becomes one name.
  auto whole = [&] { return QuoteName(stored); };
  while (true) {
    std::u16string part;
    bool delimited = false;
    if (i < stored.size() && (stored[i] == u'[' || stored[i] == u'"')) {
      char16_t close = stored[i] == u'[' ? u']' : u'"';
      delimited = true;
      ++i;
      bool closed = false;
      while (i < stored.size()) {
        if (stored[i] == close) {
          // A doubled closing character stands for one inside the name, so [a]]b] is read as a]b
          // and QuoteName escapes it afresh. Dots between delimiters are ordinary characters.
          if (i + 1 < stored.size() && stored[i + 1] == close) {
            part.push_back(close);
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        part.push_back(stored[i++]);
      }
      if (!closed) return whole();
    } else {
      while (i < stored.size() && stored[i] != u'.') part.push_back(stored[i++]);
    }
    // Four is the server's limit: server, database, schema, object.
    if (++parts > 4) return whole();
    // An empty part stands for the default (db..object); it stays empty.
    out += part.empty() && !delimited ? std::u16string() : QuoteName(part);
    if (i == stored.size()) break;
    // After a closing delimiter only a dot or the end may follow, so [a]b is quoted whole.
    if (stored[i] != u'.') return whole();
    out.push_back(u'.');
    ++i;
  }
  return out;
}

std::u16string SynonymStatement(const StructSynonymInfo& synonym, const StructSynonymTarget& target,
                                const std::u16string& schema) {
  // The target can have several parts, so it is split before quoting: db..t becomes [db]..[t], not
  // one name containing dots.
  return u"Create Synonym " + QuoteTableName(schema, synonym.m_strName) + u" For " +
         RequoteMultipartName(target.m_strTarget);
}

std::u16string StatisticsStatement(const StructIndexRow& row, const std::u16string& fullTableName,
                                   const std::u16string& columns, const std::u16string& filter) {
  std::u16string s = u"Create Statistics " + QuoteName(row.m_strName) + u" on " + fullTableName + u" (" + columns + u")";
  // The filter is a condition, inserted as it comes, and must precede WITH in the server's
  // grammar.
  if (!filter.empty()) s += u" where " + filter;
  if (row.m_bNoRecompute) s += u" WITH NORECOMPUTE";
  return s;
}

}  // namespace scripts
