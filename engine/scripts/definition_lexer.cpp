#include "engine/scripts/definition_lexer.h"

#include "engine/values/quoting.h"
#include "platform/text.h"

namespace scripts {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

bool IsWordCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'@' ||
         c == u'#' || c == u'$' || c >= 0x80;
}

// What a batch tool may skip before GO or a command: blanks of any kind.
bool IsLineBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\f' || c == u'\v' || c == 0xA0 || c == 0xFEFF || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool IsLineBreak(char16_t c) { return BreaksLine(c); }

bool DefinitionLexer::IsWord(const Token& t, std::u16string_view word) const {
  return t.kind == TokenKind::kWord && text::EqualsNoCase(Text(t), word);
}

Token DefinitionLexer::Error(std::u16string_view why) {
  failed_ = true;
  if (!why.empty()) problem_ = why;
  Token t;
  t.kind = TokenKind::kError;
  t.begin = t.end = at_;
  return t;
}

Token DefinitionLexer::Next() {
  if (failed_) return Error({});
  if (!SkipBlanksAndComments()) return Error({});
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
    switch (c) {
      case u'(': t.kind = TokenKind::kOpen; break;
      case u')': t.kind = TokenKind::kClose; break;
      case u';': t.kind = TokenKind::kSeparator; break;
      case u'.': t.kind = TokenKind::kDot; break;
      default: t.kind = TokenKind::kOther; break;
    }
  }
  t.end = at_;
  return t;
}

// From an opening quote at at_ to just past its closing one; a doubled closing quote
// stands for itself.
bool DefinitionLexer::SkipQuoted(char16_t close) {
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

bool DefinitionLexer::SkipBlanksAndComments() {
  while (at_ < s_.size()) {
    if (IsBlank(s_[at_])) {
      ++at_;
    } else if (s_.substr(at_, 2) == u"--") {
      // The server ends a line comment at a carriage return as well as at a line feed.
      size_t end = s_.find_first_of(u"\r\n", at_);
      if (end == std::u16string_view::npos) {
        if (lineCommentMustEnd_) {
          problem_ = u"a comment runs to the end of the text";
          return false;
        }
        at_ = s_.size();
      } else {
        at_ = end + 1;
      }
    } else if (s_.substr(at_, 2) == u"/*") {
      // Block comments nest; nothing else inside one counts.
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

MultipartName ReadMultipartName(DefinitionLexer& lexer, const Token& first) {
  MultipartName name;
  name.begin = first.begin;
  Token t = first;
  for (int part = 0;; ++part) {
    if (t.kind == TokenKind::kQuotedName)
      name.parts.push_back(Unquoted(lexer.Text(t)));
    else if (t.kind == TokenKind::kWord)
      name.parts.emplace_back(lexer.Text(t));
    else {
      // A point not followed by a part: no name.
      if (part > 0) name.parts.clear();
      name.next = t;
      return name;
    }
    name.end = t.end;
    t = lexer.Next();
    if (t.kind != TokenKind::kDot || part == 3) break;
    t = lexer.Next();
  }
  name.next = t;
  return name;
}

namespace {

// The commands batch tools take without a colon as well: sqlcmd's and osql's, and go-sqlcmd's
// ON ERROR. With a colon, every line is a command (see LineKind).
constexpr std::u16string_view kBareCommands[] = {u"exit", u"quit", u"reset", u"ed"};

// The word `word` (letter case aside) stands at `at` of the line, not followed by a
// character of a longer word; a blank of any kind ends it.
bool WordAt(std::u16string_view line, size_t at, std::u16string_view word) {
  if (line.size() - at < word.size()) return false;
  if (!text::EqualsNoCase(line.substr(at, word.size()), word)) return false;
  size_t after = at + word.size();
  return after == line.size() || !IsWordCharacter(line[after]) || IsLineBlank(line[after]);
}

size_t SkipLineBlanks(std::u16string_view line, size_t at) {
  while (at < line.size() && IsLineBlank(line[at])) ++at;
  return at;
}

// Read to fail safe: a colon first is a command whatever follows it (the tools keep adding
// commands, and read "r" and "listvar" or ": r" each their own way), save the "::" of the
// old function call syntax, which no tool reads as a colon command.
BatchLine LineKind(std::u16string_view line) {
  size_t at = SkipLineBlanks(line, 0);
  if (at == line.size()) return BatchLine::kNone;
  if (line[at] == u':') return line.substr(at, 2) == u"::" ? BatchLine::kNone : BatchLine::kCommand;
  if (line.substr(at, 2) == u"!!") return BatchLine::kCommand;
  if (WordAt(line, at, u"go")) return BatchLine::kGo;
  for (std::u16string_view command : kBareCommands)
    if (WordAt(line, at, command)) return BatchLine::kCommand;
  if (WordAt(line, at, u"on")) {
    size_t error = SkipLineBlanks(line, at + 2);
    if (error > at + 2 && WordAt(line, error, u"error")) return BatchLine::kCommand;
  }
  return BatchLine::kNone;
}

}  // namespace

BatchLine FirstBatchToolLine(std::u16string_view text) {
  size_t lineStart = 0;
  while (true) {
    size_t next = lineStart;
    while (next < text.size() && !IsLineBreak(text[next])) ++next;
    BatchLine kind = LineKind(text.substr(lineStart, next - lineStart));
    if (kind != BatchLine::kNone) return kind;
    if (next >= text.size()) return BatchLine::kNone;
    lineStart = next + 1;
  }
}

}  // namespace scripts
