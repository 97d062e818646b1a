/*
 * Walks a folder tree with an explicit stack instead of recursion. Run turns the pattern into a
 * starting folder, Enter lists and sorts a folder onto the stack, and Walk takes entries from the
 * top level until the stack is empty. The set of resolved paths decides which folders may be
 * entered, and each match replaces the one before it. The tool's method stores a result only when
 * there is one.
 */
#include "engine/values/filestream_folders.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

bool EndsWith(const std::u16string& s, std::u16string_view suffix) {
  return s.size() >= suffix.size() && std::u16string_view(s).substr(s.size() - suffix.size()) == suffix;
}

// The folder a wildcard pattern lists, or false when the pattern names one entry.
bool WildcardFolder(const std::u16string& pattern, std::u16string& folder) {
  for (std::u16string_view wildcard : {u"/*.*", u"\\*.*", u"/*", u"\\*"}) {
    if (EndsWith(pattern, wildcard)) {
      folder = pattern.substr(0, pattern.size() - wildcard.size());
      return true;
    }
  }
  return false;
}

// Serves one search: found_ and visited_ are not reset, so a second Run would skip folders the
// first had entered.
class FolderSearch {
 public:
  explicit FolderSearch(const std::u16string& name) : name_(name) {}

  std::u16string Run(const std::u16string& pattern) {
    std::u16string folder;
    if (WildcardFolder(pattern, folder)) {
      Enter(folder);
    } else {
      // Trailing separators are cut so that the last path part can be compared as a name; one
      // character is kept, so "/" survives.
      std::u16string path = pattern;
      while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
      std::error_code ec;
      // The error code overload reports a missing path as not a folder instead of throwing.
      if (!std::filesystem::is_directory(std::filesystem::path(text::Utf16ToUtf8(path)), ec)) return {};
      if (text::EqualsNoCase(platform::FileNameOf(path), name_)) return path;
      Enter(path);
    }
    Walk();
    return found_;
  }

 private:
  struct Level {
    std::u16string folder;
    std::vector<platform::FolderEntry> entries;
    size_t next = 0;
  };

  // Lists a folder onto the stack unless it was entered before under any path.
  void Enter(const std::u16string& folder) {
    std::error_code ec;
    // Links are resolved first, so two paths to one folder share a key. A folder that cannot be
    // resolved is skipped.
    std::filesystem::path real = std::filesystem::canonical(std::filesystem::path(text::Utf16ToUtf8(folder)), ec);
    if (ec || !visited_.insert(real.string()).second) return;
    Level level{folder, platform::ListFolder(folder), 0};
    std::stable_sort(level.entries.begin(), level.entries.end(),
                     [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
                       return text::CompareNoCase(a.name, b.name) < 0;
                     });
    stack_.push_back(std::move(level));
  }

  void Walk() {
    while (!stack_.empty()) {
      Level& level = stack_.back();
      if (level.next == level.entries.size()) {
        stack_.pop_back();
        continue;
      }
      const platform::FolderEntry& entry = level.entries[level.next++];
      if (!entry.isFolder) continue;
      std::u16string path = platform::JoinPath(level.folder, entry.name);
      if (text::EqualsNoCase(entry.name, name_)) {
        found_ = path;
        // Drops the level that entry and level refer to, so neither may be used after this. With
        // A/x and B/x below the start, A's match ends only A, and B/x then replaces it.
        stack_.pop_back();  // a match ends the listing it was found in
        continue;
      }
      Enter(path);
    }
  }

  std::u16string name_;
  std::u16string found_;
  std::vector<Level> stack_;
  std::set<std::string> visited_;
};

}  // namespace

std::u16string FindFolderInTree(const std::u16string& pattern, const std::u16string& folderName) {
  return FolderSearch(folderName).Run(pattern);
}

void CSqlRecoveryTool::FindFileInTree(std::u16string pattern, std::u16string folderName) {
  std::u16string found = FindFolderInTree(pattern, folderName);
  // An unsuccessful search keeps the path set earlier.
  if (!found.empty()) m_strFileStreamPath = std::move(found);
}
