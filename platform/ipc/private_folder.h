// Where the two programs meet on this machine: folders of this user alone for the pipe
// sockets and the temporary files, and the rule that turns a name of the protocol (a pipe
// or event name, which may hold a table's name) into a safe file or semaphore name.
#pragma once

#include <string>
#include <string_view>

namespace platform::ipc {

// The folder of this user's own things of one kind (`purpose`: "pipes", "reports",
// "values", ...), each kind at a path of its own: "$XDG_RUNTIME_DIR/mendaro-<purpose>" when
// the runtime folder is set to an absolute path and is this user's alone, else
// "<temporary folder>/mendaro-<uid>-<purpose>" ($TMPDIR, else /tmp). Created with mode
// 0700 when missing. A folder of that name that is not this user's alone (another user
// made it first, or others may enter it, or a link stands there) is never used: a fresh
// folder with a unique name is made beside it instead. False, with the reason in `why`,
// only when no private folder can be made at all.
bool UserFolder(std::string_view purpose, std::string& folder, std::string* why = nullptr);

// A new folder of this user alone made for one use (one save), with a unique name that
// starts with `prefix`, inside the UserFolder of `purpose` (or, when even that cannot be
// had, in the temporary folder itself). Nobody else can have made it or can enter it. The
// caller removes it when done (RemoveFolderTree).
bool FreshFolder(std::string_view purpose, std::string_view prefix, std::string& folder, std::string* why = nullptr);

// Removes a folder this program made and everything in it, without following links.
void RemoveFolderTree(const std::string& folder);

// The folder of the pipe sockets whose path is made from their name alone (UserFolder of
// "pipes").
bool PrivateFolder(std::string& folder, std::string* why = nullptr);

// The safe form of a protocol name: the part after its last backslash ("\\.\pipe\X" gives
// "X"), kept as it is when it is short and made only of letters, digits and "._$-" (not
// starting with "."), else "~" and 32 hexadecimal digits of a hash of its UTF-8 bytes
// ("~" never stands in a kept name, so the two forms cannot meet).
std::string LocalName(std::u16string_view name);

// True when `path` is a folder owned by this user that no other user may enter or change.
bool IsPrivateFolder(const std::string& path);

}  // namespace platform::ipc
