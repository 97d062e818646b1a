// Where the two programs meet on this machine: a folder of this user alone for the pipe
// sockets, and the rule that turns a name of the protocol (a pipe or event name, which may
// hold a table's name) into a safe file or semaphore name.
#pragma once

#include <string>
#include <string_view>

namespace platform::ipc {

// "$XDG_RUNTIME_DIR/mendaro" when the runtime folder is set to an absolute path, else
// "/tmp/mendaro-<uid>"; created with mode 0700 when missing. False, with the reason in
// `why`, when the folder cannot be made or is not a folder of this user that only this
// user can enter (a link in its place is not followed).
bool PrivateFolder(std::string& folder, std::string* why = nullptr);

// The safe form of a protocol name: the part after its last backslash ("\\.\pipe\X" gives
// "X"), kept as it is when it is short and made only of letters, digits and "._$-" (not
// starting with "."), else "~" and 32 hexadecimal digits of a hash of its UTF-8 bytes
// ("~" never stands in a kept name, so the two forms cannot meet).
std::string LocalName(std::u16string_view name);

// True when `path` is a folder owned by this user that no other user may enter or change.
bool IsPrivateFolder(const std::string& path);

}  // namespace platform::ipc
