// The find panel's test of one tree node's text against the search text.
#pragma once

#include <string>

// True when `pattern` occurs in `text`. Without `matchCase` both are compared lower-cased
// (ASCII letters). With `wholeWord` an occurrence counts only when the characters beside
// it are neither letters, digits nor '_'; after an occurrence that fails, the rest of the
// text after it is searched as a text of its own (so "orderorder" holds "order").
bool SearchTextMatches(const std::u16string& text, const std::u16string& pattern, bool matchCase, bool wholeWord);
