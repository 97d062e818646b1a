// Quoting of names and text read from a database file before they go into a statement.
// A name or a value may hold any character, so every statement the engine builds from
// file content goes through these helpers; nothing else adds brackets or apostrophes.
#pragma once

#include <string>
#include <string_view>

// A name as every statement writes it: each line break in it (carriage return, line feed,
// or another character a reader may start a line after) written as _xHHHH_ with its code
// in hex (a\r\nb -> a_x000D__x000A_b), so that no line of the name's choosing starts a
// line of a script, a file of refused statements or the script pane, where batch tools
// would read it as GO or as a command. Every statement naming the object goes through
// here, so all of them name the one object the save created. Any other name as it stands.
std::u16string SentName(std::u16string_view name);
// A character after which a batch tool, the server or an editor may start a new line:
// carriage return, line feed, U+0085, U+2028, U+2029.
bool BreaksLine(char16_t c);
// Whether SentName changes the name.
bool HoldsLineBreak(std::u16string_view name);
// An identifier in brackets with every "]" doubled: a]b -> [a]]b]; the name as SentName
// writes it.
std::u16string QuoteName(std::u16string_view name);
// A schema-qualified name: [schema].[name], each part quoted.
std::u16string QuoteTableName(std::u16string_view schema, std::u16string_view name);
// A Unicode literal with every "'" doubled: it's -> N'it''s'.
std::u16string QuoteLiteral(std::u16string_view value);
// A name given to a procedure as a literal (the levels of an extended property, a type's
// name): QuoteLiteral of the name as SentName writes it.
std::u16string QuoteNameLiteral(std::u16string_view name);
// The inside of a literal, every "'" doubled (it's -> it''s), for values that a record
// keeps ready to be put between quotes.
std::u16string DoubleApostrophes(std::u16string_view value);
