// Files this program writes or reads in folders that others may write to (beside the
// database, in an export folder): a symbolic link there is never followed, and an existing
// entry is used only when it is a regular file of this user with no other name, so that
// nothing of anyone else's is read, emptied or overwritten. Nothing is truncated before
// that is known.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Opens `path` with open(2) `flags`; created with `mode` less the umask. An entry that was
// there already must pass: -1 with errno otherwise (ELOOP a link, EPERM another user's
// file, EMLINK a file with other names, EINVAL not a regular file). O_TRUNC empties the
// file only once it passed.
int OpenOwnFile(const std::string& path, int flags, unsigned mode = 0);
// The same as a stdio stream: read ("rb") or emptied for writing ("wb").
std::FILE* OpenOwnStream(const std::string& path, bool forWriting, unsigned mode = 0600);
// What an errno left by OpenOwnFile (or by any write) means, for a log line or a message.
std::u16string ErrorText(int error);

// The longest file name, in bytes, that the file system of `folder` takes (255 when it
// does not say).
size_t FileNameLimit(const std::u16string& folder);

}  // namespace platform
