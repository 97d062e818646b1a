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

// Space characters, and, read to fail safe, every control and format character: readers
// differ in what they skip as a space before or after a word (U+001C to U+001F are spaces
// to some, U+180E was one before Unicode 6.3, a zero-width space is none that shows).
bool IsLineBlank(char16_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;  // the controls, the space, the no-break space
  return c == 0xAD || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x8E2 || c == 0x1680 || c == 0x180E ||
         c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF || (c >= 0x600 && c <= 0x605) ||
         (c >= 0x890 && c <= 0x891) || (c >= 0x2000 && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB);
}

// The format characters beyond the first plane, as code points.
bool IsFormatCodePoint(char32_t c) {
  return c == 0x110BD || c == 0x110CD || (c >= 0x13430 && c <= 0x1343F) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
         (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F);
}

// How many code units the blank at `at` of `line` takes: none when no blank stands there.
size_t BlankLength(std::u16string_view line, size_t at) {
  if (at >= line.size()) return 0;
  char16_t c = line[at];
  if (IsLineBlank(c)) return 1;
  if (c < 0xD800 || c > 0xDBFF || at + 1 >= line.size() || line[at + 1] < 0xDC00 || line[at + 1] > 0xDFFF) return 0;
  char32_t point = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (line[at + 1] - 0xDC00);
  return IsFormatCodePoint(point) ? 2 : 0;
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
constexpr std::u16string_view kBareCommands[] = {u"quit", u"reset", u"ed"};

size_t SkipLineBlanks(std::u16string_view line, size_t at) {
  while (size_t length = BlankLength(line, at)) at += length;
  return at;
}

// A character as the batch tools fold it before they compare it with a word of theirs: go-sqlcmd's
// case-insensitive patterns fold by Unicode's simple case folding, under which two letters
// beyond ASCII become ASCII ones, the long s (U+017F) an s and the Kelvin sign (U+212A) a k.
// (The dotted and dotless I fold to i only in the Turkic foldings, which it does not use.)
char16_t BatchToolFold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c - u'A' + u'a');
  if (c == 0x17F) return u's';
  if (c == 0x212A) return u'k';
  return c;
}

// Whether `part` is `word` (lower-case ASCII) as the batch tools compare their words.
bool FoldsTo(std::u16string_view part, std::u16string_view word) {
  if (part.size() != word.size()) return false;
  for (size_t i = 0; i < part.size(); ++i)
    if (BatchToolFold(part[i]) != word[i]) return false;
  return true;
}

// The word `word` (letter case aside) stands at `at` of the line and ends where the tools
// end their words: at the line's end, or before a blank of any kind or the start of a
// comment (their lexers take "--" and "/*" as they take a blank). With `orParenthesis`, also
// before "(", as EXIT( is read. Any other character, a point or a letter, makes it T-SQL:
// "go.au_id" and "ed.au_id" name columns.
bool WordAt(std::u16string_view line, size_t at, std::u16string_view word, bool orParenthesis = false) {
  if (line.size() - at < word.size()) return false;
  if (!FoldsTo(line.substr(at, word.size()), word)) return false;
  size_t after = at + word.size();
  if (after == line.size() || BlankLength(line, after) > 0) return true;
  std::u16string_view rest = line.substr(after, 2);
  return rest == u"--" || rest == u"/*" || (orParenthesis && line[after] == u'(');
}

// Read to fail safe: a colon first is a command whatever follows it (the tools keep adding
// commands, and read "r" and "listvar" or ": r" each their own way), save the "::" of the
// old function call syntax, which no tool reads as a colon command. GO takes the line
// whatever follows its blank (a count, or what the tools refuse as a wrong one).
BatchLine LineKind(std::u16string_view line) {
  size_t at = SkipLineBlanks(line, 0);
  if (at == line.size()) return BatchLine::kNone;
  if (line[at] == u':') return line.substr(at, 2) == u"::" ? BatchLine::kNone : BatchLine::kCommand;
  if (line.substr(at, 2) == u"!!") return BatchLine::kCommand;
  if (WordAt(line, at, u"go")) return BatchLine::kGo;
  if (WordAt(line, at, u"exit", true)) return BatchLine::kCommand;
  for (std::u16string_view command : kBareCommands)
    if (WordAt(line, at, command)) return BatchLine::kCommand;
  if (line.size() - at > 2 && FoldsTo(line.substr(at, 2), u"on")) {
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
