/*
 * Maps a stored product type to an edition name, and collects an os-release file's KEY=value lines
 * in a map from which the system's name and version are taken.
 */
#include "desktop/tasks/about_info.h"

#include <fstream>
#include <map>

#include "platform/text.h"

std::u16string EditionText(const std::u16string& productType) {
  if (productType == u"1") return u"Standard";
  if (productType == u"2") return u"Professional";
  return productType;
}

SystemInfo ReadSystemInfo(const std::string& osReleasePath) {
  SystemInfo info;
  std::ifstream in(osReleasePath);
  if (!in) {
    info.name = u"Error";
    return info;
  }
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    // The search for '=' comes first: a line that has one is not empty, so line[0] exists.
    if (eq == std::string::npos || line[0] == '#') continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  // A missing key reads as an empty string, so a file with neither name gives "Error".
  std::string name = values.count("PRETTY_NAME") ? values["PRETTY_NAME"] : values["NAME"];
  info.name = name.empty() ? u"Error" : text::Utf8ToUtf16(name);
  info.version = text::Utf8ToUtf16(values["VERSION_ID"]);
  return info;
}
