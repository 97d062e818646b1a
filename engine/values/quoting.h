// Quoting of names and text read from a database file before they go into a statement.
// A name or a value may hold any character, so every statement the engine builds from
// file content goes through these helpers; nothing else adds brackets or apostrophes.
#pragma once

#include <string>
#include <string_view>

// An identifier in brackets with every "]" doubled: a]b -> [a]]b].
std::u16string QuoteName(std::u16string_view name);
// A schema-qualified name: [schema].[name], each part quoted.
std::u16string QuoteTableName(std::u16string_view schema, std::u16string_view name);
// A Unicode literal with every "'" doubled: it's -> N'it''s'.
std::u16string QuoteLiteral(std::u16string_view value);
// The inside of a literal, every "'" doubled (it's -> it''s), for values that a record
// keeps ready to be put between quotes.
std::u16string DoubleApostrophes(std::u16string_view value);
