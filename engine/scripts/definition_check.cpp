#include "engine/scripts/definition_check.h"

#include "platform/text.h"

namespace scripts {

namespace {

// The pieces of T-SQL text that decide where an expression or a statement ends: literals,
// quoted names and comments are read whole, so that nothing inside them counts.
enum class TokenKind { kEnd, kWord, kString, kQuotedName, kOpen, kClose, kSeparator, kOther, kError };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0;
  size_t end = 0;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

bool IsWordCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'@' ||
         c == u'#' || c == u'$' || c >= 0x80;
}

class Lexer {
 public:
  // `strictLineComments`: a "--" comment must end with a line break, as one inside a
  // statement of ours must, or it would swallow what we write after it.
  Lexer(std::u16string_view text, bool strictLineComments) : s_(text), strict_(strictLineComments) {}

  Token Next() {
    if (!SkipBlanksAndComments()) return Error();
    Token t;
    t.begin = at_;
    if (at_ >= s_.size()) {
      t.kind = TokenKind::kEnd;
      t.end = at_;
      return t;
    }
    char16_t c = s_[at_];
    if (c == u'\'' || ((c == u'N' || c == u'n') && at_ + 1 < s_.size() && s_[at_ + 1] == u'\'')) {
      if (c != u'\'') ++at_;
      if (!SkipQuoted(u'\'')) return Error(u"a string literal is not closed");
      t.kind = TokenKind::kString;
    } else if (c == u'[' || c == u'"') {
      if (!SkipQuoted(c == u'[' ? u']' : u'"')) return Error(u"a quoted name is not closed");
      t.kind = TokenKind::kQuotedName;
    } else if (IsWordCharacter(c)) {
      while (at_ < s_.size() && IsWordCharacter(s_[at_])) ++at_;
      t.kind = TokenKind::kWord;
    } else {
      ++at_;
      t.kind = c == u'(' ? TokenKind::kOpen : c == u')' ? TokenKind::kClose : c == u';' ? TokenKind::kSeparator
                                                                                      : TokenKind::kOther;
    }
    t.end = at_;
    return t;
  }

  const std::u16string& problem() const { return problem_; }

 private:
  Token Error(std::u16string_view why = {}) {
    if (!why.empty()) problem_ = why;
    Token t;
    t.kind = TokenKind::kError;
    t.begin = t.end = at_;
    return t;
  }

  // From an opening quote at at_ to just past its closing one; a doubled closing quote
  // stands for itself.
  bool SkipQuoted(char16_t close) {
    for (++at_; at_ < s_.size(); ++at_) {
      if (s_[at_] != close) continue;
      if (at_ + 1 < s_.size() && s_[at_ + 1] == close) {
        ++at_;
        continue;
      }
      ++at_;
      return true;
    }
    return false;
  }

  bool SkipBlanksAndComments() {
    while (at_ < s_.size()) {
      if (IsBlank(s_[at_])) {
        ++at_;
      } else if (s_.substr(at_, 2) == u"--") {
        size_t eol = s_.find(u'\n', at_);
        if (eol == std::u16string_view::npos) {
          if (strict_) {
            problem_ = u"a comment runs to the end of the text";
            return false;
          }
          at_ = s_.size();
        } else {
          at_ = eol + 1;
        }
      } else if (s_.substr(at_, 2) == u"/*") {
        // Block comments nest in T-SQL.
        int depth = 0;
        while (at_ < s_.size()) {
          if (s_.substr(at_, 2) == u"/*") {
            ++depth;
            at_ += 2;
          } else if (s_.substr(at_, 2) == u"*/") {
            at_ += 2;
            if (--depth == 0) break;
          } else {
            ++at_;
          }
        }
        if (depth != 0) {
          problem_ = u"a comment is not closed";
          return false;
        }
      } else {
        break;
      }
    }
    return true;
  }

  std::u16string_view s_;
  bool strict_;
  size_t at_ = 0;
  std::u16string problem_;
};

bool AllDigits(std::u16string_view word) {
  for (char16_t c : word)
    if (c < u'0' || c > u'9') return false;
  return !word.empty();
}

// Reads the parenthesised group whose "(" the lexer just gave; sets `end` past its ")".
std::u16string GroupProblem(Lexer& lexer, size_t& end) {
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

// A quoted name without its quotes, doubled closing quotes made single.
std::u16string Unquoted(std::u16string_view quoted) {
  std::u16string name;
  if (quoted.size() < 2) return name;
  char16_t close = quoted.front() == u'[' ? u']' : quoted.front();
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    name.push_back(quoted[i]);
    if (quoted[i] == close) ++i;
  }
  return name;
}

}  // namespace

std::u16string ExpressionProblem(std::u16string_view text) {
  Lexer lexer(text, true);
  Token first = lexer.Next();
  if (first.kind == TokenKind::kError) return lexer.problem();
  if (first.kind == TokenKind::kEnd) return u"the text is empty";
  if (first.kind == TokenKind::kOpen) {
    size_t end = first.end;
    std::u16string problem = GroupProblem(lexer, end);
    if (!problem.empty()) return problem;
  } else if (first.kind != TokenKind::kString &&
             !(first.kind == TokenKind::kWord && AllDigits(text.substr(first.begin, first.end - first.begin)))) {
    return u"it is not one parenthesised expression";
  }
  Token after = lexer.Next();
  if (after.kind == TokenKind::kError) return lexer.problem();
  if (after.kind != TokenKind::kEnd) return u"text follows the expression";
  return {};
}

std::u16string ModuleTextProblem(std::u16string_view text, ModuleKind kind, std::u16string_view name) {
  Lexer lexer(text, false);
  auto word = [&](const Token& t) { return text.substr(t.begin, t.end - t.begin); };
  auto isWord = [&](const Token& t, std::u16string_view w) {
    return t.kind == TokenKind::kWord && text::EqualsNoCase(word(t), w);
  };
  const std::u16string kindWord(KindWord(kind));
  Token t = lexer.Next();
  if (!isWord(t, u"CREATE")) return t.kind == TokenKind::kError ? lexer.problem() : u"it is not a CREATE " + kindWord;
  t = lexer.Next();
  if (isWord(t, u"OR")) {
    if (!isWord(lexer.Next(), u"ALTER")) return u"it is not a CREATE " + kindWord;
    t = lexer.Next();
  }
  if (!(isWord(t, kindWord) || (kind == ModuleKind::kProcedure && isWord(t, u"PROC"))))
    return u"it is not a CREATE " + kindWord;

  // The name: up to four parts joined by points; the last one names the object.
  std::u16string last;
  for (int part = 0;; ++part) {
    t = lexer.Next();
    if (t.kind == TokenKind::kQuotedName)
      last = Unquoted(word(t));
    else if (t.kind == TokenKind::kWord)
      last = std::u16string(word(t));
    else
      return t.kind == TokenKind::kError ? lexer.problem() : u"the " + kindWord + u" has no name";
    t = lexer.Next();
    if (!(t.kind == TokenKind::kOther && word(t) == u".") || part == 3) break;
  }
  if (!text::EqualsNoCase(last, name))
    return u"it creates " + last + u", not " + std::u16string(name);

  // The rest: read whole, so that every literal and comment is closed; a view, default or
  // rule is one statement.
  const bool oneStatement = kind == ModuleKind::kView || kind == ModuleKind::kDefault || kind == ModuleKind::kRule;
  bool separated = false;
  for (; t.kind != TokenKind::kEnd; t = lexer.Next()) {
    if (t.kind == TokenKind::kError) return lexer.problem();
    if (t.kind == TokenKind::kSeparator) {
      separated = true;
    } else if (separated && oneStatement) {
      return u"a second statement follows the " + kindWord;
    }
  }
  return {};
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

  Lexer lexer(rest, true);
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

std::u16string NotSentScript(std::u16string_view reason, std::u16string_view stored) {
  return std::u16string(kNotSentMark) + std::u16string(reason) + u"\r\n" + std::u16string(stored);
}

}  // namespace scripts
