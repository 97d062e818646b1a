#include "platform/ipc/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  std::snprintf(text, sizeof text, "~%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
}

}  // namespace

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool PrivateFolder(std::string& folder, std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/')
    folder = std::string(runtime) + "/mendaro";
  else
    folder = "/tmp/mendaro-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!IsPrivateFolder(folder)) {
    if (why) *why = folder + " is not a folder of this user alone";
    return false;
  }
  return true;
}

std::string LocalName(std::u16string_view name) {
  size_t slash = name.rfind(u'\\');
  if (slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  bool plain = !name.empty() && name.size() <= kLongestPlainName && name.front() != u'.';
  for (char16_t c : name) plain = plain && IsPlainNameCharacter(c);
  if (plain) return text::Utf16ToUtf8(name);
  return HashedName(text::Utf16ToUtf8(name));
}

}  // namespace platform::ipc
