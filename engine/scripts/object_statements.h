// The statement texts of the object script writers that do not need the database file:
// built from catalogue records alone, so that each form can be tested by itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/catalogue_records.h"

namespace scripts {

// A stored CREATE PROCEDURE / CREATE FUNCTION text with the object's name in its schema
// in the head, found as the server finds it (comments and literals do not count): a bare
// name gets the schema as a bracketed name just before it, unless the schema is dbo (any
// case) or empty; a name that gives another schema, or a database or server, is written
// again as [schema].[name] ([name] alone when the schema is empty, the 7.0/2000 layout's,
// where dbo is the one schema a head may give). The text comes back unchanged otherwise,
// and when the head cannot be read.
std::u16string QualifyProcedureHead(const std::u16string& text, const std::u16string& schema);
std::u16string QualifyFunctionHead(const std::u16string& text, const std::u16string& schema);
// The same for a view, a default and a rule. A rule's record gives no schema, and its
// bindings name it without one: its head is read as one of the 7.0/2000 layout.
std::u16string QualifyViewHead(const std::u16string& text, const std::u16string& schema);
std::u16string QualifyDefaultHead(const std::u16string& text, const std::u16string& schema);
std::u16string QualifyRuleHead(const std::u16string& text);

// "EXEC sp_bindrule" of a rule to a column; `bracketedTable` is the table's name with its
// parts in brackets.
std::u16string BindRuleToColumnStatement(const std::u16string& rule, const std::u16string& bracketedTable,
                                         const std::u16string& column, bool joinedHead);

// The two settings statements sent before a trigger's text.
struct TriggerSettings {
  const char16_t* ansiNulls;
  const char16_t* quotedIdentifier;
};
TriggerSettings TriggerSettingsOf(uint8_t settings, bool format2000);

// The "create type" statement of a 2005-and-later type row, or empty when the type code
// takes the sp_addtype form (`fallback` set) or has no statement (a table type).
std::u16string CreateTypeStatement(const std::u16string& name, uint8_t typeCode, uint16_t length, uint8_t precision,
                                   uint8_t scale, uint8_t status, bool version2005, bool& fallback);

// "Create Sequence" from a sequence and its values, with the schema name given.
std::u16string SequenceStatement(const StructSequenceInfo& sequence, const StructSequenceValues& values,
                                 const std::u16string& schema);
// "Create Synonym" from a synonym and its target, with the schema name given.
std::u16string SynonymStatement(const StructSynonymInfo& synonym, const StructSynonymTarget& target,
                                const std::u16string& schema);
// A multipart name as stored ([a].[b].[c], a.b, or anything else) written again with each
// part in brackets; a name that does not split into parts becomes one bracketed part.
std::u16string RequoteMultipartName(std::u16string_view stored);

// "Create Statistics" of one statistics row: `columns` is the column list already joined.
std::u16string StatisticsStatement(const StructIndexRow& row, const std::u16string& fullTableName,
                                   const std::u16string& columns, const std::u16string& filter);

}  // namespace scripts
