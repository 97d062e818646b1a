// The folder the user was last in with a file or folder picker, kept across runs, so that
// every picker opens there rather than in the program's working folder.
#pragma once

#include <QString>

// The last folder chosen in any picker; the user's home folder before the first choice or
// when that folder is gone.
QString LastFolder();
// Remembers where a chosen path lies: a file's folder, or the folder itself. An empty path
// (a cancelled picker) changes nothing.
void RememberFolder(const QString& chosen);
