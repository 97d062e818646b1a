/*
 * Looks for a search text inside one node's text by plain substring search on copies, which are
 * lower-cased when case is ignored, and checks the neighbouring characters when whole words are
 * wanted.
 */
#include "desktop/tasks/tree_search.h"

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool WordCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

bool SearchTextMatches(const std::u16string& text, const std::u16string& pattern, bool matchCase, bool wholeWord) {
  // An empty pattern must stop here: with wholeWord it could be found again and again at the same
  // place, and the loop would not advance.
  if (pattern.empty()) return false;
  std::u16string haystack = text;
  std::u16string needle = pattern;
  if (!matchCase) {
    for (char16_t& c : haystack) c = Lower(c);
    for (char16_t& c : needle) c = Lower(c);
  }
  // The rest of the text after a failed occurrence starts with nothing before it.
  size_t restStart = 0;
  for (size_t at = haystack.find(needle); at != std::u16string::npos; at = haystack.find(needle, restStart)) {
    if (!wholeWord) return true;
    // In "orderorder" the find at 0 fails because an 'o' follows, so restStart becomes 5; the find
    // at 5 then has nothing before it and ends the text, so it counts.
    bool before = at > restStart && WordCharacter(haystack[at - 1]);
    size_t end = at + needle.size();
    bool after = end < haystack.size() && WordCharacter(haystack[end]);
    if (!before && !after) return true;
    restStart = end;
  }
  return false;
}
