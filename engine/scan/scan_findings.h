// What the reading of the catalogue lost (the ledger's losses kept across a resume, see
// KeptAcrossResume), kept in a file of its own beside the saved scan (whose layout stays as
// stored files have it), so that a repair resumed from that scan holds them again. What the
// files' ends and the tables' rows lose is found again on every reading and is not kept.
// The file names the saved scan it belongs to by the checksum that scan ends with: a scan
// saved again or replaced leaves it unused, and a file with any byte changed is never read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/loss_ledger.h"

// Beside the saved scan at `savedScanPath`: its path with ".findings" added.
std::u16string ScanFindingsPath(const std::u16string& savedScanPath);

// Writes `losses` (each of a kind kept across a resume) for the saved scan at
// `savedScanPath` as it is now, whole or not at all (a name of its own, synced, then
// renamed over the final name); false when it could not.
bool WriteScanFindings(const std::u16string& savedScanPath, const std::vector<Loss>& losses);

// The losses kept for the saved scan at `savedScanPath` as it is now, in the order written;
// nothing when there is no such file, it belongs to another scan, its checksum fails or it
// holds a loss of a kind that is not kept (no file of ours).
std::optional<std::vector<Loss>> ReadScanFindings(const std::u16string& savedScanPath);

// Whether the findings file beside the scan is of the earlier form, which kept the log's
// lines: it is not read (a resume from it would say old verdicts), the scan is not offered.
bool ScanFindingsOfEarlierForm(const std::u16string& savedScanPath);
