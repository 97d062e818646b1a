// The collations offered when a database's own collation has no name: the default first,
// then the Windows collations family by family, then the SQL collations. A fixed list of
// the program, not read from a server.
#pragma once

#include <string>
#include <vector>

std::vector<std::u16string> CollationNames();
