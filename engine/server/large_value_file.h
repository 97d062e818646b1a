// Large binary values handed to the server through a file: the row saver holds a value as
// hexadecimal text ("0x" and two digits per byte), and the server reads the file back
// inside the INSERT (OPENROWSET BULK ... SINGLE_BLOB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes a hexadecimal text spells: an exact "0x" in front is skipped, each pair of
// characters is read as strtol reads a base-16 number (digits up to the first other
// character; none gives 0), a last single character is ignored. Never fails.
std::vector<uint8_t> HexTextToBytes(const std::u16string& hexText);

// Writes the bytes of `hexText` into a new file at `path`, replacing one that is there.
// A file that cannot be created is reported on the standard error stream only.
void WriteHexTextToFile(const std::u16string& hexText, const std::u16string& path);
