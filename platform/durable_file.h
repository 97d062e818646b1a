// Files that claim to be complete (a saved scan, an export part): written whole under a
// name of their own, their bytes made durable, and only then moved to their final name in
// one step, the folder made durable after it. A power loss or a full disk leaves either
// the earlier complete file or the new complete file under the final name, never a file
// that looks complete but is empty or cut short.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// A new file into which a complete copy of `path` is written before it takes that name:
// PATH.XXXXXX.part, unique to this writer, so that two writers of one path never write
// into one file. Created new (never through an entry planted under its name) with mode
// 0600. Null with errno when it cannot be created; `partPath` gets its name.
std::FILE* CreatePartBeside(const std::string& path, std::string& partPath);
// Hands what is buffered to the system and makes the file's bytes durable (fsync); false
// with errno when either is refused. The stream stays open.
bool SyncStream(std::FILE* file);
// Makes the entries of `folder` durable, after a rename into it; false with errno. A file
// system that cannot sync a folder (EINVAL) has nothing more to do and counts as done.
bool SyncFolder(const std::string& folder);

// The calls that put files on the disk and name or remove them: `written` waits until a
// file's bytes are written and reports a write of it that failed (sync_file_range, no flush
// of the disk's cache), `fileSystem` syncs the file system of a file (syncfs), `folder` a
// folder's entries (fsync), `rename` gives a file its name (rename), `remove` removes one
// (unlink). The system's own; a test puts its own here to make a call fail or to see when
// it comes, and sets them back, while no file is being synced, named or removed.
struct SyncCalls {
  int (*written)(int fd);
  int (*fileSystem)(int fd);
  int (*folder)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
};
SyncCalls& SyncCallsInUse();
// The folder part of `path` ("." for a bare name).
std::string FolderOfPath(const std::string& path);
// Moves the complete, synced file `from` over `to` in one step, then syncs the folder of
// `to`. False with errno: when the rename failed `from` is still there and `to` as it was.
bool RenameDurably(const std::string& from, const std::string& to);

}  // namespace platform
