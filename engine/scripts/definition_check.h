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

// Why a text holding a line that batch tools read as GO, or as one of their commands, is
// not sent: kept in a file they run, it would split there or run the command.
inline constexpr std::u16string_view kBatchSeparatorLine = u"it holds a line that batch tools read as GO";
inline constexpr std::u16string_view kBatchCommandLine = u"it holds a line that batch tools read as a command";

// What is wrong with a default, check or computed-column text; empty when it is one
// expression: one parenthesised group (or a lone literal or number) with its literals,
// bracketed names and comments closed, no statement separator, nothing after it, and no
// line that batch tools read as GO or as a command.
std::u16string ExpressionProblem(std::u16string_view text);

// Why an index or statistics statement is not sent: its filter, pasted after WHERE, is not
// one expression (ExpressionProblem). Empty when it is; without its filter the statement
// would make another index, so it is not sent at all.
std::u16string FilterProblem(std::u16string_view filter);

// kBatchSeparatorLine or kBatchCommandLine for a text holding such a line; else empty.
std::u16string BatchLineProblem(std::u16string_view text);

enum class ModuleKind { kView, kProcedure, kFunction, kTrigger, kDefault, kRule };

// What is wrong with a module text; empty when it is one CREATE of `kind` whose name's
// last part is `name` (letter case aside), with its literals, bracketed names and
// comments closed and no line that batch tools read as GO or as a command. Views, defaults
// and rules hold one statement: nothing may follow a separator, nor a statement's first
// word stand outside parentheses. A head that numbers its object (name;N, a member of a
// procedure group) is one only when `numbered`: the catalogue holds the object so.
std::u16string ModuleTextProblem(std::u16string_view text, ModuleKind kind, std::u16string_view name,
                                 bool numbered = false);

// What is wrong with the schema a procedure's or function's head names its object in:
// empty when the head gives no schema, or gives `schema` (letter case aside; an empty
// `schema`, the 7.0/2000 layout's, stands for dbo) and no database or server.
std::u16string HeadSchemaProblem(std::u16string_view text, std::u16string_view schema);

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

// The script pane's and the files' text of a definition the check keeps from the server:
// the mark with the reason, then the text as stored with every line of it commented, so
// that running a file of such texts runs none of them.
std::u16string NotSentScript(std::u16string_view reason, std::u16string_view stored);
// A statement that passed the check but is not sent for another reason (its table was not
// created by this save): the mark with the reason, then the statement as it stands, for
// the user to run.
std::u16string NotSentStatement(std::u16string_view reason, std::u16string_view statement);
// The first line of NotSentScript; a statement that starts with it is never sent.
inline constexpr std::u16string_view kNotSentMark = u"-- Not sent to the server: ";
// A statement a file would keep as it stands (the server refused it, or it was not sent)
// that holds a line batch tools read as theirs: this mark with the reason, then every line
// of it commented, so that running the file runs none of it.
std::u16string KeptAsComments(std::u16string_view reason, std::u16string_view statement);
inline constexpr std::u16string_view kKeptAsCommentsMark = u"-- Kept as comments only: ";
// A text as a file of statements or the script pane keeps it: as it stands, or, when it
// holds a line that batch tools read as GO or as a command, KeptAsComments with the reason.
std::u16string KeptForBatchTools(std::u16string_view text);

}  // namespace scripts
