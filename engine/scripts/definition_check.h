// Stored definition texts checked before they go to the server. A default, check or
// computed-column text is pasted into a statement of ours, and a module text is sent
// whole, so a text that is not what its kind must be (one expression; one CREATE of its
// own kind naming its own object) would run statements of whoever wrote the file. Such a
// text is not sent; the check says why.
#pragma once

#include <string>
#include <string_view>

namespace scripts {

// What is wrong with a default, check or computed-column text; empty when it is one
// expression: one parenthesised group (or a lone literal or number) with its literals,
// bracketed names and comments closed, no statement separator, nothing after it.
std::u16string ExpressionProblem(std::u16string_view text);

enum class ModuleKind { kView, kProcedure, kFunction, kTrigger, kDefault, kRule };

// What is wrong with a module text; empty when it is one CREATE of `kind` whose name's
// last part is `name` (letter case aside), with its literals, bracketed names and
// comments closed. Views, defaults and rules hold one statement: nothing may follow a
// separator at the outer level.
std::u16string ModuleTextProblem(std::u16string_view text, ModuleKind kind, std::u16string_view name);

// A kept check-constraint statement as the check-constraint writer builds it for the table
// named `tableName` (bracketed): its head, one expression, and at most the statement that
// disables the constraint again. Empty when it is so; else what is wrong.
std::u16string CheckStatementProblem(std::u16string_view statement, std::u16string_view tableName);

// The script pane's text of a definition that is not sent: the mark, then the text as stored.
std::u16string NotSentScript(std::u16string_view reason, std::u16string_view stored);
// The first line of NotSentScript; a statement that starts with it is never sent.
inline constexpr std::u16string_view kNotSentMark = u"-- Not sent to the server: ";

}  // namespace scripts
