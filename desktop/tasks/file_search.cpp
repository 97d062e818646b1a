/*
 * Lists a folder tree's database files on a background thread and reports them through listener
 * callbacks. Start ends the previous search, resets the shared state and launches Run, which calls
 * the recursive Walk and then Done. Stop only raises an atomic flag that Walk polls, so it is Join
 * that guarantees no more callbacks come.
 */
#include "desktop/tasks/file_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/text.h"

namespace {

// Needs at least one character before the extension: "a.MDF" passes, ".mdf" alone (4 characters)
// does not.
bool IsDatabaseName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mdf";
}

std::string ChildPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

FoundFile Describe(const std::string& path, const std::string& name, const struct statx& st) {
  FoundFile f;
  f.name = text::Utf8ToUtf16(name);
  f.path = text::Utf8ToUtf16(path);
  f.size = st.stx_size;
  f.modified = st.stx_mtime.tv_sec;
  f.accessed = st.stx_atime.tv_sec;
  // The mask tells whether the file system supplied a birth time; without that bit, 0 stands for
  // unknown.
  f.created = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : 0;
  return f;
}

}  // namespace

std::u16string SizeInKilobytes(uint64_t bytes) { return text::Utf8ToUtf16(std::to_string(bytes / 1024)); }

std::u16string WithoutTrailingSeparators(std::u16string folder) {
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  return folder;
}

FileSearch::~FileSearch() {
  Stop();
  Join();
}

void FileSearch::Join() {
  if (thread_.joinable()) thread_.join();
}

void FileSearch::Start(const std::u16string& folder, FileSearchListener* listener) {
  Stop();
  Join();
  // Cleared only after the join, or the old walk could miss its stop and carry on.
  stop_ = false;
  running_ = true;
  entries_ = 0;
  thread_ = std::thread(&FileSearch::Run, this, text::Utf16ToUtf8(WithoutTrailingSeparators(folder)), listener);
}

void FileSearch::Run(std::string folder, FileSearchListener* listener) {
  Walk(folder, listener);
  // Cleared before Done, so a listener that asks Running() there gets false.
  running_ = false;
  listener->Done(stop_);
}

// One folder: its database files first, then each visible subfolder in turn.
void FileSearch::Walk(const std::string& folder, FileSearchListener* listener) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened is passed over with its whole subtree, and the search goes on.
  if (!dir) return;
  std::vector<std::string> subfolders;
  std::vector<FoundFile> files;
  while (struct dirent* entry = ::readdir(dir)) {
    if (stop_) break;
    std::string name = entry->d_name;
    if (++entries_ % 256 == 0) listener->Progress(entries_);
    if (name.empty() || name[0] == '.') continue;  // ".", ".." and hidden entries
    std::string path = ChildPath(folder, name);
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) continue;
    // A link to a file is listed as the file; a link to a folder is not walked.
    if (S_ISLNK(st.stx_mode) && IsDatabaseName(name) &&
        ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
      continue;
    if (S_ISDIR(st.stx_mode))
      subfolders.push_back(path);
    else if (S_ISREG(st.stx_mode) && IsDatabaseName(name))
      files.push_back(Describe(path, name, st));
  }
  ::closedir(dir);
  // The directory is already closed, so deep recursion does not pile up open handles. A stop
  // discards the files gathered here but not yet reported.
  if (stop_) return;
  std::sort(subfolders.begin(), subfolders.end());
  std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  if (!files.empty()) listener->FolderResults(std::move(files));
  for (const std::string& sub : subfolders) {
    if (stop_) return;
    Walk(sub, listener);
  }
}
