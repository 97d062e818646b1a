// What the About box shows besides fixed texts: the edition's name and the system's name
// and version.
#pragma once

#include <string>

// "1" is "Standard", "2" "Professional"; any other stored text is shown as it is.
std::u16string EditionText(const std::u16string& productType);

struct SystemInfo {
  std::u16string name;     // "Error" when the system's description cannot be read
  std::u16string version;  // empty when not known
};

// From an os-release file (normally /etc/os-release): PRETTY_NAME, else NAME; VERSION_ID.
SystemInfo ReadSystemInfo(const std::string& osReleasePath);
