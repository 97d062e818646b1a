// The search for a table's FILESTREAM folder below the folder the user chose.
#pragma once

#include <string>

// Searches `pattern` depth first for folders named `folderName` (compared without regard
// to case) and returns the full path of the last one found, or empty text. A pattern that
// ends in "/*.*" (or "/*") searches that folder's entries; any other pattern is one entry,
// the folder itself, whose own name is compared first. A match ends the search of the
// folder it was found in; the enclosing folders go on. Entries come in name order, as the
// Windows file system lists them. Folder links are followed, but no folder is entered
// twice, so a link back into the tree cannot make the search loop.
std::u16string FindFolderInTree(const std::u16string& pattern, const std::u16string& folderName);
