#include "engine/scripts/definition_check.h"

#include "engine/scripts/definition_lexer.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace scripts {

namespace {

bool AllDigits(std::u16string_view word) {
  for (char16_t c : word)
    if (c < u'0' || c > u'9') return false;
  return !word.empty();
}

// Reads the parenthesised group whose "(" the lexer just gave; sets `end` past its ")".
std::u16string GroupProblem(DefinitionLexer& lexer, size_t& end) {
  int depth = 1;
  while (depth > 0) {
    Token t = lexer.Next();
    switch (t.kind) {
      case TokenKind::kError: return lexer.problem();
      case TokenKind::kEnd: return u"a parenthesis is not closed";
      case TokenKind::kSeparator: return u"it holds a statement separator";
      case TokenKind::kOpen: ++depth; break;
      case TokenKind::kClose:
        --depth;
        end = t.end;
        break;
      default: break;
    }
  }
  return {};
}

std::u16string Joined(const std::vector<std::u16string>& parts) {
  std::u16string out;
  for (const std::u16string& part : parts) out += (out.empty() ? u"" : u".") + part;
  return out;
}

std::u16string_view KindWord(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::kView: return u"VIEW";
    case ModuleKind::kProcedure: return u"PROCEDURE";
    case ModuleKind::kFunction: return u"FUNCTION";
    case ModuleKind::kTrigger: return u"TRIGGER";
    case ModuleKind::kDefault: return u"DEFAULT";
    case ModuleKind::kRule: return u"RULE";
  }
  return {};
}

}  // namespace

std::u16string BatchLineProblem(std::u16string_view text) {
  switch (FirstBatchToolLine(text)) {
    case BatchLine::kGo: return std::u16string(kBatchSeparatorLine);
    case BatchLine::kCommand: return std::u16string(kBatchCommandLine);
    case BatchLine::kNone: break;
  }
  return {};
}

std::u16string ExpressionProblem(std::u16string_view text) {
  // A statement of ours that holds it may be kept in a file that batch tools run.
  if (std::u16string problem = BatchLineProblem(text); !problem.empty()) return problem;
  DefinitionLexer lexer(text, true);
  Token first = lexer.Next();
  if (first.kind == TokenKind::kError) return lexer.problem();
  if (first.kind == TokenKind::kEnd) return u"the text is empty";
  if (first.kind == TokenKind::kOpen) {
    size_t end = first.end;
    std::u16string problem = GroupProblem(lexer, end);
    if (!problem.empty()) return problem;
  } else if (first.kind != TokenKind::kString && !(first.kind == TokenKind::kWord && AllDigits(lexer.Text(first)))) {
    return u"it is not one parenthesised expression";
  }
  Token after = lexer.Next();
  if (after.kind == TokenKind::kError) return lexer.problem();
  if (after.kind != TokenKind::kEnd) return u"text follows the expression";
  return {};
}

std::u16string FilterProblem(std::u16string_view filter) {
  std::u16string problem = ExpressionProblem(filter);
  return problem.empty() ? problem : u"its filter: " + problem;
}

namespace {

// Reserved words that begin a statement and have no place in a SELECT or an expression
// outside parentheses: met there, a second statement begins.
constexpr std::u16string_view kStatementWords[] = {
    u"ALTER",    u"BACKUP",     u"BEGIN",      u"BREAK",   u"BULK",     u"CHECKPOINT", u"CLOSE",      u"COMMIT",
    u"CONTINUE", u"CREATE",     u"DBCC",       u"DEALLOCATE", u"DECLARE", u"DELETE",   u"DENY",       u"DROP",
    u"DUMP",     u"EXEC",       u"EXECUTE",    u"GOTO",    u"GRANT",    u"IF",         u"INSERT",     u"KILL",
    u"LOAD",     u"MERGE",      u"OPEN",       u"PRINT",   u"RAISERROR", u"READTEXT",  u"RECONFIGURE", u"RESTORE",
    u"RETURN",   u"REVERT",     u"REVOKE",     u"ROLLBACK", u"SAVE",    u"SET",        u"SETUSER",    u"SHUTDOWN",
    u"TRAN",     u"TRANSACTION", u"TRIGGER",   u"TRUNCATE", u"UPDATE",  u"UPDATETEXT", u"USE",        u"WAITFOR",
    u"WHILE",    u"WRITETEXT",
};

// Where the body of a view, default or rule holds a second statement: after a separator,
// or where a statement's first word stands outside parentheses. A view's body is one
// SELECT (its parts joined by UNION, EXCEPT or INTERSECT); a default's or a rule's is an
// expression, with no SELECT of its own.
std::u16string SecondStatementProblem(DefinitionLexer& lexer, Token t, ModuleKind kind, const std::u16string& kindWord) {
  const std::u16string second = u"a second statement follows the " + kindWord;
  int depth = 0;
  bool separated = false, selected = false;
  Token previous;
  for (; t.kind != TokenKind::kEnd; previous = t, t = lexer.Next()) {
    if (t.kind == TokenKind::kError) return lexer.problem();
    if (separated) return second;
    if (t.kind == TokenKind::kOpen) ++depth;
    if (t.kind == TokenKind::kClose && depth > 0) --depth;
    if (t.kind == TokenKind::kSeparator) separated = true;
    // A word after a point is a name's part, whatever it spells.
    if (depth > 0 || t.kind != TokenKind::kWord || previous.kind == TokenKind::kDot) continue;
    for (std::u16string_view w : kStatementWords)
      if (lexer.IsWord(t, w)) return second;
    // OFFSET ... ROWS FETCH NEXT ... of an ordered view.
    if (lexer.IsWord(t, u"FETCH") && !lexer.IsWord(previous, u"ROWS") && !lexer.IsWord(previous, u"ROW")) return second;
    if (lexer.IsWord(t, u"SELECT")) {
      bool joined = lexer.IsWord(previous, u"UNION") || lexer.IsWord(previous, u"ALL") ||
                    lexer.IsWord(previous, u"EXCEPT") || lexer.IsWord(previous, u"INTERSECT");
      if (kind != ModuleKind::kView || (selected && !joined)) return second;
      selected = true;
    }
  }
  return {};
}

}  // namespace

std::u16string ModuleTextProblem(std::u16string_view text, ModuleKind kind, std::u16string_view name, bool numbered) {
  // Run from a file by a batch tool, the text would split there and what follows would
  // run on its own, or the tool would run a command of the file's.
  if (std::u16string problem = BatchLineProblem(text); !problem.empty()) return problem;
  DefinitionLexer lexer(text, false);
  const std::u16string kindWord(KindWord(kind));
  Token t = lexer.Next();
  if (!lexer.IsWord(t, u"CREATE"))
    return t.kind == TokenKind::kError ? lexer.problem() : u"it is not a CREATE " + kindWord;
  t = lexer.Next();
  if (lexer.IsWord(t, u"OR")) {
    if (!lexer.IsWord(lexer.Next(), u"ALTER")) return u"it is not a CREATE " + kindWord;
    t = lexer.Next();
  }
  if (!(lexer.IsWord(t, kindWord) || (kind == ModuleKind::kProcedure && lexer.IsWord(t, u"PROC"))))
    return u"it is not a CREATE " + kindWord;

  // The name: up to four parts joined by points; the last one names the object.
  MultipartName head = ReadMultipartName(lexer, lexer.Next());
  if (head.parts.empty())
    return head.next.kind == TokenKind::kError ? lexer.problem() : u"the " + kindWord + u" has no name";
  if (!text::EqualsNoCase(head.parts.back(), name))
    return u"it creates " + head.parts.back() + u", not " + std::u16string(name);
  // name;N: a member of a procedure group, which on a live database would join the
  // group of that name there.
  if (head.next.kind == TokenKind::kSeparator && !numbered)
    return u"its head numbers it (" + head.parts.back() + u";N), and the catalogue holds no numbered procedure " +
           std::u16string(name);

  // The rest: read whole, so that every literal and comment is closed; a view, default or
  // rule is one statement.
  if (kind == ModuleKind::kView || kind == ModuleKind::kDefault || kind == ModuleKind::kRule)
    return SecondStatementProblem(lexer, head.next, kind, kindWord);
  for (t = head.next; t.kind != TokenKind::kEnd; t = lexer.Next())
    if (t.kind == TokenKind::kError) return lexer.problem();
  return {};
}

std::u16string HeadSchemaProblem(std::u16string_view text, std::u16string_view schema) {
  DefinitionLexer lexer(text);
  if (!lexer.IsWord(lexer.Next(), u"CREATE")) return {};
  Token t = lexer.Next();
  if (lexer.IsWord(t, u"OR")) {
    lexer.Next();
    t = lexer.Next();
  }
  MultipartName head = ReadMultipartName(lexer, lexer.Next());
  if (head.parts.size() < 2) return {};
  const std::u16string& given = head.parts[head.parts.size() - 2];
  const std::u16string_view expected = schema.empty() ? u"dbo" : schema;
  if (head.parts.size() > 2) return u"its head names a database or server: " + Joined(head.parts);
  // The schema as statements write it (a line break written out), as the rewrite put it in.
  if (!text::EqualsNoCase(SentName(given), SentName(expected)))
    return u"its head puts it in schema " + given + u", not in " + std::u16string(expected);
  return {};
}

std::u16string PlainCreate(std::u16string_view text) {
  DefinitionLexer lexer(text);
  Token create = lexer.Next();
  if (!lexer.IsWord(create, u"CREATE")) return std::u16string(text);
  if (!lexer.IsWord(lexer.Next(), u"OR")) return std::u16string(text);
  Token alter = lexer.Next();
  if (!lexer.IsWord(alter, u"ALTER")) return std::u16string(text);
  return std::u16string(text.substr(0, create.end)) + std::u16string(text.substr(alter.end));
}

TriggerTarget ReadTriggerTarget(std::u16string_view text) {
  TriggerTarget target;
  DefinitionLexer lexer(text);
  if (!lexer.IsWord(lexer.Next(), u"CREATE")) return target;
  Token t = lexer.Next();
  if (lexer.IsWord(t, u"OR")) {
    if (!lexer.IsWord(lexer.Next(), u"ALTER")) return target;
    t = lexer.Next();
  }
  if (!lexer.IsWord(t, u"TRIGGER")) return target;
  MultipartName name = ReadMultipartName(lexer, lexer.Next());
  if (name.parts.empty() || !lexer.IsWord(name.next, u"ON")) return target;
  t = lexer.Next();
  // DATABASE is a reserved word: a table of that name is written in quotes.
  if (lexer.IsWord(t, u"DATABASE")) {
    target.scope = TriggerScope::kDatabase;
  } else if (lexer.IsWord(t, u"ALL")) {
    target.scope = TriggerScope::kAllServer;
  } else {
    target.object = ReadMultipartName(lexer, t);
    if (!target.object.parts.empty()) target.scope = TriggerScope::kObject;
  }
  return target;
}

namespace {

// The target names the table: its last part is the table's name and a schema it gives is
// the table's schema (letter case aside, as in the file's own database).
bool NamesTable(const std::vector<std::u16string>& target, const std::vector<std::u16string>& table) {
  if (target.empty() || table.empty() || !text::EqualsNoCase(target.back(), table.back())) return false;
  return target.size() < 2 || table.size() < 2 || text::EqualsNoCase(target[target.size() - 2], table[table.size() - 2]);
}


}  // namespace

std::vector<std::u16string> BracketedNameParts(std::u16string_view bracketed) {
  DefinitionLexer lexer(bracketed);
  MultipartName name = ReadMultipartName(lexer, lexer.Next());
  if (name.next.kind != TokenKind::kEnd) return {};
  return name.parts;
}

SentTrigger TriggerOnItsTable(std::u16string_view text, std::u16string_view name, const TriggerTable& table) {
  SentTrigger sent;
  sent.text = PlainCreate(text);
  sent.problem = ModuleTextProblem(sent.text, ModuleKind::kTrigger, name);
  if (!sent.problem.empty()) return sent;
  TriggerTarget target = ReadTriggerTarget(sent.text);
  switch (target.scope) {
    case TriggerScope::kNone: sent.problem = u"it names no table after ON"; return sent;
    case TriggerScope::kDatabase: sent.problem = u"it is a trigger ON DATABASE: it would act on the whole destination"; return sent;
    case TriggerScope::kAllServer: sent.problem = u"it is a trigger ON ALL SERVER: it would act on the whole server"; return sent;
    case TriggerScope::kObject: break;
  }
  const std::vector<std::u16string> catalogue = BracketedNameParts(table.catalogueName);
  const std::vector<std::u16string> created = BracketedNameParts(table.createdName);
  // The catalogue's name is the one statements write (a line break in it written out).
  std::vector<std::u16string> targetParts;
  for (const std::u16string& part : target.object.parts) targetParts.push_back(SentName(part));
  if (!NamesTable(targetParts, catalogue)) {
    sent.problem = u"it goes on " + Joined(target.object.parts) + u", not on its table " + Joined(catalogue);
    return sent;
  }
  // Onto the table under the name this save gave it, written whole, so that no other
  // schema's table of the name takes it.
  if (target.object.parts != created)
    sent.text = sent.text.substr(0, target.object.begin) + table.createdName + sent.text.substr(target.object.end);
  // The check runs on what is sent.
  sent.problem = ModuleTextProblem(sent.text, ModuleKind::kTrigger, name);
  if (sent.problem.empty() && (ReadTriggerTarget(sent.text).object.parts != created || created.empty()))
    sent.problem = u"it does not go on its table " + Joined(catalogue);
  return sent;
}

std::u16string CheckStatementProblem(std::u16string_view statement, std::u16string_view tableName) {
  const std::u16string head = u"ALTER TABLE " + std::u16string(tableName);
  const std::u16string_view notShaped = u"it is not the statement of a check constraint";
  if (statement.substr(0, head.size()) != head) return std::u16string(notShaped);
  std::u16string_view rest = statement.substr(head.size());
  bool matched = false;
  for (std::u16string_view with : {u" WITH CHECK ADD CONSTRAINT [", u" WITH NOCHECK ADD CONSTRAINT ["})
    if (rest.substr(0, with.size()) == with) {
      rest = rest.substr(with.size() - 1);
      matched = true;
      break;
    }
  if (!matched) return std::u16string(notShaped);
  // The constraint's bracketed name, "]" doubled inside.
  size_t close = 1;
  for (; close < rest.size(); ++close) {
    if (rest[close] != u']') continue;
    if (close + 1 < rest.size() && rest[close + 1] == u']') {
      ++close;
      continue;
    }
    break;
  }
  if (close >= rest.size()) return std::u16string(notShaped);
  const std::u16string quotedName(rest.substr(0, close + 1));
  rest = rest.substr(close + 1);
  if (rest.substr(0, 7) != u" CHECK ") return std::u16string(notShaped);
  rest = rest.substr(7);
  for (std::u16string_view option : {u"NOT FOR REPLICATION ", u"NOT for replication "})
    if (rest.substr(0, option.size()) == option) rest = rest.substr(option.size());
  if (rest.empty() || rest.front() != u'(') return std::u16string(notShaped);

  DefinitionLexer lexer(rest, true);
  Token open = lexer.Next();
  size_t end = open.end;
  std::u16string problem = GroupProblem(lexer, end);
  if (problem.empty()) problem = ExpressionProblem(rest.substr(0, end));
  if (!problem.empty()) return problem;

  // After the expression: nothing, or the statement that disables the constraint again.
  std::u16string_view tail = rest.substr(end);
  while (!tail.empty() && tail.front() == u' ') tail.remove_prefix(1);
  while (!tail.empty() && tail.back() == u' ') tail.remove_suffix(1);
  if (tail.empty()) return {};
  for (std::u16string_view alter : {u"ALTER TABLE ", u"ALTER TABLE  "})
    if (tail == std::u16string(alter) + std::u16string(tableName) + u" NOCHECK CONSTRAINT " + quotedName) return {};
  return u"text follows the expression";
}

namespace {

// Every line break of `text` followed by "-- ", so that each line it starts is a comment.
std::u16string CommentedLines(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (!IsLineBreak(text[i])) continue;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') out.push_back(text[++i]);
    out += u"-- ";
  }
  return out;
}

// The mark with the reason; the reason may quote a name from the file: a line break in it
// must not end the mark.
std::u16string Mark(std::u16string_view reason, std::u16string_view mark = kNotSentMark) {
  return std::u16string(mark) + CommentedLines(reason) + u"\r\n";
}

}  // namespace

std::u16string NotSentScript(std::u16string_view reason, std::u16string_view stored) {
  // A text the check refused may run a statement, split a batch or run a command of the
  // file's when run from the file: it is kept as comments only, and runs nothing.
  return Mark(reason) + u"-- " + CommentedLines(stored);
}

std::u16string KeptAsComments(std::u16string_view reason, std::u16string_view statement) {
  return Mark(reason, kKeptAsCommentsMark) + u"-- " + CommentedLines(statement);
}

std::u16string NotSentStatement(std::u16string_view reason, std::u16string_view statement) {
  return Mark(reason) + std::u16string(statement);
}

std::u16string KeptForBatchTools(std::u16string_view text) {
  const std::u16string problem = BatchLineProblem(text);
  return problem.empty() ? std::u16string(text) : KeptAsComments(problem, text);
}

}  // namespace scripts
