// Stored definition texts checked before they go to the server. A default, check or
// computed-column text is pasted into a statement of ours, and a module text is sent
// whole, so a text that is not what its kind must be (one expression; one CREATE of its
// own kind naming its own object) would run statements of whoever wrote the file. Such a
// text is not sent; the check says why. The check reads a text as the server does
// (definition_lexer.h) and runs on the very text that is sent, after every rewrite.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/scripts/definition_lexer.h"

namespace scripts {

// Why a text holding a line that batch tools read as GO is not sent.
inline constexpr std::u16string_view kBatchSeparatorLine = u"it holds a line that batch tools read as GO";

// What is wrong with a default, check or computed-column text; empty when it is one
// expression: one parenthesised group (or a lone literal or number) with its literals,
// bracketed names and comments closed, no statement separator, nothing after it, and no
// line that batch tools read as GO.
std::u16string ExpressionProblem(std::u16string_view text);

enum class ModuleKind { kView, kProcedure, kFunction, kTrigger, kDefault, kRule };

// What is wrong with a module text; empty when it is one CREATE of `kind` whose name's
// last part is `name` (letter case aside), with its literals, bracketed names and
// comments closed and no line that batch tools read as GO. Views, defaults and rules hold
// one statement: nothing may follow a separator, nor a statement's first word stand
// outside parentheses.
std::u16string ModuleTextProblem(std::u16string_view text, ModuleKind kind, std::u16string_view name);

// CREATE OR ALTER made a plain CREATE: sent so, an object of the name already on the
// server makes it fail instead of being replaced. Any other text comes back as it is.
std::u16string PlainCreate(std::u16string_view text);

// Where a trigger text puts its trigger: on the object after ON, or on the whole
// database or server (kNone: the head cannot be read).
enum class TriggerScope { kNone, kObject, kDatabase, kAllServer };
struct TriggerTarget {
  TriggerScope scope = TriggerScope::kNone;
  MultipartName object;  // for kObject: the name after ON and where it stands
};
TriggerTarget ReadTriggerTarget(std::u16string_view text);

// The parts of a name written in brackets ([dbo].[a]]b] -> dbo, a]b); none when it is not
// such a name.
std::vector<std::u16string> BracketedNameParts(std::u16string_view bracketed);

// The table a DML trigger belongs to: as the catalogue names it, and as this save created
// it (a live database may have made it "_$$dup1"); both bracketed.
struct TriggerTable {
  std::u16string catalogueName;
  std::u16string createdName;
};
struct SentTrigger {
  std::u16string text;     // what is sent
  std::u16string problem;  // empty when it is sent
};
// A trigger text made to go on its own table and nowhere else: a plain CREATE of the
// trigger `name` whose ON target names `table` as the catalogue does (a schema it gives is
// the table's) is sent with the target written as the created name; a target that is
// another object, the database or the server is not sent.
SentTrigger TriggerOnItsTable(std::u16string_view text, std::u16string_view name, const TriggerTable& table);

// A kept check-constraint statement as the check-constraint writer builds it for the table
// named `tableName` (bracketed): its head, one expression, and at most the statement that
// disables the constraint again. Empty when it is so; else what is wrong.
std::u16string CheckStatementProblem(std::u16string_view statement, std::u16string_view tableName);

// The script pane's text of a definition that is not sent: the mark with the reason, then
// the text as stored; every line of it commented when it holds a line that batch tools
// read as GO, so that running a file of such texts runs none of them.
std::u16string NotSentScript(std::u16string_view reason, std::u16string_view stored);
// The first line of NotSentScript; a statement that starts with it is never sent.
inline constexpr std::u16string_view kNotSentMark = u"-- Not sent to the server: ";

}  // namespace scripts
