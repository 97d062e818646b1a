// What a repair said of damage and loss while it read the catalogue, kept in a file of its
// own beside the saved scan (whose layout stays as stored files have it), so that a repair
// resumed from that scan says it again. The file names the saved scan it belongs to by the
// checksum that scan ends with: a scan saved again or replaced leaves it unused, and a file
// with any byte changed is never read.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Beside the saved scan at `savedScanPath`: its path with ".findings" added.
std::u16string ScanFindingsPath(const std::u16string& savedScanPath);

// Writes `lines` for the saved scan at `savedScanPath` as it is now, whole or not at all
// (a name of its own, synced, then renamed over the final name); false when it could not.
bool WriteScanFindings(const std::u16string& savedScanPath, const std::vector<std::u16string>& lines);

// The lines kept for the saved scan at `savedScanPath` as it is now; nothing when there is
// no such file, it belongs to another scan or its checksum fails.
std::optional<std::vector<std::u16string>> ReadScanFindings(const std::u16string& savedScanPath);
