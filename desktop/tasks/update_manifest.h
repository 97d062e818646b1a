// Whether a newer version exists: the version manifest the update server publishes is read
// and compared with the installed version. A newer version can then be downloaded and
// installed (desktop/tasks/update_installer.h), only when its signature is the maker's.
#pragma once

#include <string>

// Result codes of a check.
enum UpdateResult : int {
  UPDATE_MALFORMED = 0,         // a compared version is malformed
  UPDATE_NEWER = 1,             // a newer version of the same first part
  UPDATE_NEWER_MAJOR = 2,       // a version with a greater first part
  UPDATE_NEWER_WITH_SECOND = 3, // line 1 is newer in a later part and the file has a line 2
  UPDATE_NO_CONNECTION = 4,
  UPDATE_NOT_FETCHED = 5,       // the manifest could not be read from the server
  UPDATE_NO_INSTALLED = 8,      // the installed version is not known
  UPDATE_CURRENT = 9,           // up to date
};

// 2 when the remote first part is greater, 1 when a later part is, 0 equal, -1 older;
// -21 when the remote text is malformed, -22 when the installed one is. A version is at
// most four dot-separated parts of digits (missing parts 0, leading or doubled dots skipped).
int CompareVersions(const std::string& remote, const std::string& installed);

struct UpdateCheck {
  int result = UPDATE_NOT_FETCHED;
  std::string offerVersion;   // line 1's version (line 2's when that is the one offered)
  std::string secondVersion;  // line 2's version, when there is one
  // The version to name to the user: line 2's for results 2 and 3, else line 1's.
  std::string Offered() const;
};

// The check of a fetched manifest (at most its first 4096 bytes are read): line 1's first
// eight characters are a version, line 2 (optional) likewise; lines end in LF or CR LF.
UpdateCheck CheckManifest(const std::string& manifest, const std::string& installed);

// The folder of the program's updates: https://HOST/upgrade/NAME/. Empty when the host
// names another scheme than https, or the name is empty or holds anything but letters,
// digits, '.', '_' and '-' (no path can be slipped in).
std::string UpdateFolderUrl(const std::string& host, const std::string& exeName);

// The manifest's address: https://HOST/upgrade/NAME/NAME.txt. Empty when the host names
// another scheme than https, or the name is empty or holds anything but letters, digits,
// '.', '_' and '-' (no path can be slipped in).
std::string ManifestUrl(const std::string& host, const std::string& exeName);

// The text shown for a result ("A new update 10.0.0.5 is available. ..."); an offer says
// "Click next" when the wizard can download it, else points to the upgrade page.
std::u16string UpdateResultText(const UpdateCheck& check, bool downloadOffered = false);
