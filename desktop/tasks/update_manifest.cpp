/*
 * Turns a fetched manifest into a result code, a version to name and a message, and builds the
 * addresses of the update folder and the manifest. CheckManifest takes up to two lines with Line
 * and rates them with CompareVersions, which splits both texts through ParseVersion.
 * UpdateResultText then words the result, asking UpdateCheck::Offered which version to name. No
 * state is kept between calls.
 */
#include "desktop/tasks/update_manifest.h"

#include <cctype>
#include <cstdint>

namespace {

// Up to four parts; false when a part holds anything but digits, there are more than
// four, or there is none.
bool ParseVersion(const std::string& text, uint64_t parts[4]) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t dot = text.find('.', at);
    std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    at = dot == std::string::npos ? text.size() : dot + 1;
    if (part.empty()) continue;  // leading or doubled dots
    // Nine digits fit easily in 64 bits, so with the digit test below std::stoull cannot throw.
    // The count is tested after empty parts are skipped, so "1.2.3.4." still passes.
    if (count == 4 || part.size() > 9) return false;
    for (char c : part)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    parts[count++] = std::stoull(part);
  }
  return count > 0;
}

// The lines of the manifest, each cut to its first eight characters.
std::string Line(const std::string& text, size_t& at, bool& found) {
  // A line feed at the very end starts no further line, but a blank line between two feeds is
  // found and returned empty.
  found = at < text.size();
  if (!found) return {};
  size_t end = text.find('\n', at);
  std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.substr(0, 8);
}

}  // namespace

int CompareVersions(const std::string& remote, const std::string& installed) {
  uint64_t r[4], i[4];
  if (!ParseVersion(remote, r)) return -21;
  if (!ParseVersion(installed, i)) return -22;
  if (i[0] < r[0]) return 2;
  if (i[0] > r[0]) return -1;
  for (int k = 1; k < 4; ++k) {
    if (r[k] > i[k]) return 1;
    if (r[k] < i[k]) return -1;
  }
  return 0;
}

std::string UpdateCheck::Offered() const {
  return result == UPDATE_NEWER_MAJOR || result == UPDATE_NEWER_WITH_SECOND ? secondVersion.empty() ? offerVersion
                                                                                                  : secondVersion
                                                                            : offerVersion;
}

UpdateCheck CheckManifest(const std::string& manifest, const std::string& installed) {
  UpdateCheck check;
  // Without this an empty text would come back as -22 and be reported as malformed.
  if (installed.empty()) {
    check.result = UPDATE_NO_INSTALLED;
    return check;
  }
  std::string text = manifest.substr(0, 4096);
  size_t at = 0;
  bool found = false;
  std::string first = Line(text, at, found);
  if (!found) {
    check.result = UPDATE_CURRENT;
    return check;
  }
  check.offerVersion = first;
  int result = CompareVersions(first, installed);
  std::string second = Line(text, at, found);
  if (found) {
    check.secondVersion = second;
    int r2 = CompareVersions(second, installed);
    if (r2 == 1 || r2 == -1) check.offerVersion = second;
    // With 9.5 installed, lines "9.6" and "10.0" give 1 and 2: the result becomes 3 and Offered
    // names 10.0.
    result = result == 1 ? 3 : r2;
  }
  // Equal has to be mapped first, because CompareVersions' 0 has the same value as
  // UPDATE_MALFORMED; -21 and -22 then become malformed.
  if (result == 0 || result == -1) result = UPDATE_CURRENT;
  else if (result < 0) result = UPDATE_MALFORMED;
  check.result = result;
  return check;
}

std::string UpdateFolderUrl(const std::string& host, const std::string& exeName) {
  if (exeName.empty()) return {};
  for (char c : exeName)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return {};
  if (exeName.find("..") != std::string::npos) return {};
  std::string base = host;
  while (!base.empty() && base.back() == '/') base.pop_back();
  size_t scheme = base.find("://");
  // A bare host gets https; otherwise the whole text before "://" must equal "https", in lower
  // case.
  if (scheme == std::string::npos)
    base = "https://" + base;
  else if (base.compare(0, scheme, "https") != 0)
    return {};
  if (base.size() <= 8) return {};
  return base + "/upgrade/" + exeName + "/";
}

std::string ManifestUrl(const std::string& host, const std::string& exeName) {
  std::string folder = UpdateFolderUrl(host, exeName);
  return folder.empty() ? folder : folder + exeName + ".txt";
}

std::u16string UpdateResultText(const UpdateCheck& check, bool downloadOffered) {
  auto wide = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  switch (check.result) {
    case UPDATE_NEWER:
    case UPDATE_NEWER_MAJOR:
    case UPDATE_NEWER_WITH_SECOND:
      return u"A new update " + wide(check.Offered()) + u" is available. \r\n" +
             (downloadOffered ? u"Click next to proceed further." : u"Visit the upgrade page to download and install it.");
    case UPDATE_CURRENT:
      return u"Application has all latest updates.";
    case UPDATE_NO_CONNECTION:
      return u"Connection to server could not be established. \r\nPlease try later.";
    case UPDATE_NOT_FETCHED:
      return u"The update information could not be read from the server. \r\nPlease try later.";
    case UPDATE_NO_INSTALLED:
      return u"The installed version is not known, so no update can be offered.";
    // Takes UPDATE_MALFORMED and any number outside the enum, as the result is a plain int.
    default:
      return u"The version information of the update server could not be read.";
  }
}
