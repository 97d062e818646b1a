// The statements of a table's keys and indexes, built from its catalogue record alone. The
// same text goes to the destination with the table (Standard Saving), after the rows (Fast
// Saving) and into the script pane, so each form is built in one place. `tableName` is the
// table's bracketed name as created; `suffix` is what a live database made the table's
// name take ("_$$dup1" ...), which its constraints take too so they do not collide.
#pragma once

#include <string>
#include <vector>

#include "engine/catalogue_records.h"

namespace keys {

// The primary key's columns that the table has, in key order, each "[name] " with "DESC"
// after a descending one, joined by ","; empty when none resolves.
std::u16string PrimaryKeyColumns(const StructTableInfo& table, const std::vector<StructPk>& entries);
// ALTER TABLE ... ADD [CONSTRAINT [name]] PRIMARY KEY ...; empty when no key column
// resolves. A key without a name is named by the server.
std::u16string PrimaryKeyStatement(const StructTableInfo& table, const std::u16string& tableName,
                                   const std::u16string& suffix, bool layout2005);
// The primary XML indexes of the table, then its secondary ones.
std::vector<std::u16string> XmlIndexStatements(const StructTableInfo& table, const std::u16string& tableName);
// One XML index entry's statement; empty for an entry without column or kind.
std::u16string XmlIndexStatement(const StructTableInfo& table, const StructXmlkey& key, const std::u16string& tableName);
// CREATE INDEX; `filter` is the predicate of a filtered index (2005 and later), or empty.
std::u16string IndexStatement(const StructTableInfo& table, const structIndex& index, const std::u16string& tableName,
                              const std::u16string& filter, bool layout2005);
// ALTER TABLE ... ADD CONSTRAINT ... UNIQUE.
std::u16string UniqueKeyStatement(const StructTableInfo& table, const structUniqueKey& key,
                                  const std::u16string& tableName, const std::u16string& suffix, bool layout2005);

// The filter predicate of a filtered index, as the object-value rows keep it, else the
// index record's own.
std::u16string IndexFilter(const RecordList<StructValueText>& texts, const StructTableInfo& table,
                           const structIndex& index);
// An index's statement, with the filter IndexFilter gives in the 2005+ layout, and why it
// is not sent: the filter it pastes in is not one expression (scripts::FilterProblem);
// empty when it is, or when no filter goes in.
struct CheckedIndexStatement {
  std::u16string statement;
  std::u16string problem;
};
CheckedIndexStatement CheckIndexStatement(const RecordList<StructValueText>& texts, const StructTableInfo& table,
                                          const structIndex& index, const std::u16string& tableName, bool layout2005);

}  // namespace keys
