/*
 * Finds or makes folders that the current user alone may enter, and turns pipe names into file
 * names for use inside them. UserFolder prefers a fixed name under the base folder, so that
 * separate processes of one user meet there, and falls back to a randomly named replacement when
 * that folder fails the IsPrivateFolder test. A replacement is known to this process alone,
 * through a map guarded by a mutex. FreshFolder builds on UserFolder to make a new folder at each
 * call.
 */
#include "platform/ipc/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/text.h"

namespace platform::ipc {

namespace {

constexpr size_t kLongestPlainName = 64;

bool IsPlainNameCharacter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'_' || c == u'$' || c == u'-';
}

// Two FNV-1a passes with different starts: 128 bits, enough that two names of one save
// never meet.
std::string HashedName(std::string_view bytes) {
  uint64_t a = 14695981039346656037ull, b = 0x84222325cbf29ce4ull;
  for (unsigned char c : bytes) {
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
  char text[40];
  // The tilde is not a plain name character, so a hashed name cannot equal a name that LocalName
  // passes through. The text is 33 characters long and fits the buffer with its terminating zero.
  std::snprintf(text, sizeof text, "~%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

}  // namespace

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // No permission bit for group or others may be set: mode 0700 passes, while 0750 leaves 050
  // under the mask and fails. As lstat does not follow links, a link to a private folder fails
  // too.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

namespace {

// The user's runtime folder when it is set and this user's alone, else the temporary
// folder; `runtime` tells which.
std::string BaseFolder(bool& runtime) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  runtime = xdg && xdg[0] == '/' && IsPrivateFolder(xdg);
  if (runtime) return xdg;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
}

std::string UserPrefix(bool runtime) {
  // The temporary folder may be shared between users, so the user id goes into the name there:
  // "mendaro-1000-pipes" for user 1000, but "mendaro-pipes" in the runtime folder.
  return runtime ? std::string("mendaro-") : "mendaro-" + std::to_string(geteuid()) + "-";
}

// mkdtemp of `stem` followed by six random characters; the folder gets mode 0700.
bool MakeUniqueFolder(const std::string& stem, std::string& folder, std::string* why) {
  std::string pattern = stem + "XXXXXX";
  if (!mkdtemp(pattern.data())) {
    if (why) *why = "cannot create a private folder " + pattern + ": " + std::strerror(errno);
    return false;
  }
  folder = pattern;
  return true;
}

}  // namespace

bool UserFolder(std::string_view purpose, std::string& folder, std::string* why) {
  // A replacement made once in this process is kept for the rest of it.
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> replacements;
  bool runtime = false;
  std::string base = BaseFolder(runtime);
  std::string named = base + "/" + UserPrefix(runtime) + std::string(purpose);
  // An existing folder is no error here; whether it can be used is decided by the test that
  // follows.
  if (mkdir(named.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = "cannot create a private folder " + named + ": " + std::strerror(errno);
    return false;
  }
  if (IsPrivateFolder(named)) {
    folder = named;
    return true;
  }
  std::lock_guard<std::mutex> lock(mutex);
  // The lock is held until the replacement exists, so two threads asking at once get the same
  // folder. A new key starts as an empty string, which stands for no replacement yet.
  std::string& replacement = replacements[named];
  if (!replacement.empty() && IsPrivateFolder(replacement)) {
    folder = replacement;
    return true;
  }
  std::string reason;
  if (!MakeUniqueFolder(named + "-", replacement, &reason)) {
    if (why) *why = named + " belongs to another user or others may enter it, and " + reason;
    // The entry may still name an earlier replacement that failed the test; clearing it makes the
    // next call start afresh.
    replacement.clear();
    return false;
  }
  folder = replacement;
  return true;
}

bool FreshFolder(std::string_view purpose, std::string_view prefix, std::string& folder, std::string* why) {
  std::string parent;
  if (UserFolder(purpose, parent, why)) return MakeUniqueFolder(parent + "/" + std::string(prefix), folder, why);
  bool runtime = false;
  std::string base = BaseFolder(runtime);
  // Without a usable user folder the new one goes straight under the base folder, with the user
  // prefix in its name.
  return MakeUniqueFolder(base + "/" + UserPrefix(runtime) + std::string(prefix), folder, why);
}

void RemoveFolderTree(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);  // links inside are removed, never followed
}

bool PrivateFolder(std::string& folder, std::string* why) { return UserFolder("pipes", folder, why); }

std::string LocalName(std::u16string_view name) {
  // Everything up to the last backslash is dropped before the name is judged or hashed, so a name
  // gives the same result with and without its pipe prefix.
  size_t slash = name.rfind(u'\\');
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  // Refusing a leading dot keeps out "." and "..", and a slash is not a plain character, so the
  // result stays a single entry of its folder.
  bool plain = !name.empty() && name.size() <= kLongestPlainName && name.front() != u'.';
  for (char16_t c : name) plain = plain && IsPlainNameCharacter(c);
  if (plain) return text::Utf16ToUtf8(name);
  return HashedName(text::Utf16ToUtf8(name));
}

}  // namespace platform::ipc
