// The pieces of a stored definition text, read by the rules the server reads them with, so
// that what the check sees and what a rewrite changes is what the server will run: a "--"
// comment ends at a carriage return or a line feed; /* */ comments nest; '...' and N'...'
// literals, [...] and "..." names are read whole, a doubled closing quote standing for
// itself. Nothing inside a comment, a literal or a quoted name counts. The lexer only
// reads the text it is given and never reads past its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scripts {

enum class TokenKind { kEnd, kWord, kString, kQuotedName, kOpen, kClose, kSeparator, kDot, kOther, kError };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0;  // offsets into the text; a token ends before `end`
  size_t end = 0;
};

class DefinitionLexer {
 public:
  // `lineCommentMustEnd`: a "--" comment must end with a line break, as one inside a
  // statement of ours must, or it would swallow what we write after it.
  explicit DefinitionLexer(std::u16string_view text, bool lineCommentMustEnd = false)
      : s_(text), lineCommentMustEnd_(lineCommentMustEnd) {}

  // The next token; kEnd at the end of the text, kError (with problem()) for a comment,
  // literal or quoted name that is not closed. After kEnd or kError it keeps giving that.
  Token Next();
  const std::u16string& problem() const { return problem_; }
  std::u16string_view Text(const Token& t) const { return s_.substr(t.begin, t.end - t.begin); }
  // The token is this word, letter case aside.
  bool IsWord(const Token& t, std::u16string_view word) const;

 private:
  Token Error(std::u16string_view why);
  bool SkipQuoted(char16_t close);
  bool SkipBlanksAndComments();

  std::u16string_view s_;
  bool lineCommentMustEnd_;
  size_t at_ = 0;
  bool failed_ = false;
  std::u16string problem_;
};

// A name of up to four parts joined by points, as a head names its object or its table.
struct MultipartName {
  std::vector<std::u16string> parts;  // unquoted, doubled closing quotes made single
  size_t begin = 0;                   // where its first part starts in the text
  size_t end = 0;                     // where its last part ends
  Token next;                         // the token after it
};

// Reads a name whose first part `first` the lexer just gave; empty parts when `first` is
// no name.
MultipartName ReadMultipartName(DefinitionLexer& lexer, const Token& first);

// A quoted name without its quotes, doubled closing quotes made single.
std::u16string Unquoted(std::u16string_view quoted);

// What a line of a text is to a batch tool (sqlcmd, osql, go-sqlcmd, the query windows),
// which reads each line before the server sees any: T-SQL, the batch separator GO (with a
// count or a comment after it), or one of the tool's own commands. Read to fail safe, after
// blanks of any kind (spaces, and every control and format character): a colon is a
// command whatever follows it, save "::" (the old function call syntax); so is !!; and GO,
// QUIT, RESET, ED and ON ERROR are the tools' words when the line ends after them or a
// blank or a comment follows, EXIT also when "(" follows. Before any other character
// ("go.au_id", "ON Error.au_id") they are T-SQL.
enum class BatchLine { kNone, kGo, kCommand };
// The first line of `text` that a batch tool does not pass on as T-SQL, read as the tools
// read it: anywhere, inside comments, literals and quoted names too, since they split the
// text before the server sees it; a line ends at any line break.
BatchLine FirstBatchToolLine(std::u16string_view text);

// A character after which a batch tool or the server may start a new line.
bool IsLineBreak(char16_t c);

}  // namespace scripts
