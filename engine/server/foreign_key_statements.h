// The texts of foreign keys and check constraints as sent, built from their records alone.
#pragma once

#include <string>

#include "engine/catalogue_records.h"

// The ALTER TABLE that adds a foreign key to `table` (named `tableName`, bracketed)
// referencing `ref` (named `refName`), with its CHECK or NOCHECK CONSTRAINT statement after
// it where the key's status asks for one. `suffix` goes onto the constraint's name.
std::u16string ForeignKeyStatement(const ForeignKeyScript& key, const StructTableInfo& table,
                                   const std::u16string& tableName, const StructTableInfo& ref,
                                   const std::u16string& refName, const std::u16string& suffix);

// A kept check-constraint statement of the table named `stored` (bracketed), written for
// the table as created (`target`), with `suffix` on the constraint's name.
std::u16string CheckStatementFor(const std::u16string& statement, const std::u16string& stored,
                                 const std::u16string& target, const std::u16string& suffix);

// A kept check-constraint statement with its constraint named `newName` throughout.
std::u16string CheckStatementRenamed(const std::u16string& statement, const std::u16string& newName);

// The name of the constraint a kept check-constraint statement adds (brackets taken off,
// "]]" back to "]"); empty when the statement names none.
std::u16string CheckConstraintName(const std::u16string& statement);
