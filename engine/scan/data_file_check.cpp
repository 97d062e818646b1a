#include "engine/scan/data_file_check.h"

#include <algorithm>
#include <vector>

#include "engine/scan/boot_page.h"
#include "engine/scan/file_header.h"
#include "engine/scan/page.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

constexpr uint8_t kFileHeaderPageType = 15;

// The allocation pages every data file keeps at fixed places before its boot page: the
// page free space page, the global and shared global allocation maps, and the changed and
// bulk-changed extent maps.
struct AllocationPage {
  int64_t page;
  uint8_t type;
};
constexpr AllocationPage kAllocationPages[] = {{1, 11}, {2, 8}, {3, 9}, {6, 16}, {7, 17}};
constexpr size_t kHeadPages = 8;

bool IsFileHeaderPage(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= kPageSize && bytes[1] == kFileHeaderPageType &&
         (bytes[24] | bytes[25] << 8 | bytes[26] << 16 | static_cast<uint32_t>(bytes[27]) << 24) == kFileHeaderObjectId;
}

// The file id of the page id in page 0's header: 1 in the primary file, 3 and up in the
// secondary files (2 is the log).
uint16_t HeaderFileId(const std::vector<uint8_t>& head) {
  return static_cast<uint16_t>(head[kHeaderPageFileId] | head[kHeaderPageFileId + 1] << 8);
}

bool HasAllocationPages(const std::vector<uint8_t>& head) {
  for (const AllocationPage& a : kAllocationPages) {
    size_t at = static_cast<size_t>(a.page) * kPageSize + 1;
    if (at >= head.size() || head[at] != a.type) return false;
  }
  return true;
}

// What the first bytes look like, for a file that is no data file.
std::u16string WhatItHolds(const std::vector<uint8_t>& head) {
  if (std::all_of(head.begin(), head.end(), [](uint8_t b) { return b == 0; })) return u"its first pages hold only zeros";
  size_t printable = std::count_if(head.begin(), head.end(), [](uint8_t b) {
    return b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b != 0x7F);
  });
  if (printable == head.size()) return u"it holds text";
  return u"it has neither a file header page nor a boot page";
}

}  // namespace

const char16_t kLostBootPageStandIns[] =
    u"What the boot page would give stands at its defaults: the database version is unknown and is chosen by hand, "
    u"the server version is \"None\", the collation is unknown (code page 1252 reads text whose column names no "
    u"collation; a new database gets the collation chosen at saving, else the server's default).";

DataFileCheck CheckDataFile(const std::u16string& path) {
  DataFileCheck check;
  std::u16string name = u"The file " + path;
  platform::ReadOnlyFile file;
  if (!file.Open(path)) {
    bool exists = platform::FileSize(path) >= 0;
    if (exists && !platform::IsRegularFile(path)) {
      check.kind = DataFileKind::kNotRegularFile;
      check.message = name + u" is not a SQL Server data file: it is not a regular file (a named pipe, a device or a folder), so it is not read.";
    } else {
      check.kind = DataFileKind::kMissing;
      check.message = name + u" cannot be opened.";
    }
    return check;
  }

  int64_t size = file.Size();
  std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(size, kHeadPages * kPageSize)));
  head.resize(file.ReadAt(0, head.data(), head.size()));
  bool fileHeader = IsFileHeaderPage(head);

  // A secondary file has no boot page of its own, and what its page 9 holds is no version:
  // its database is read from the primary file, which finds it beside itself.
  if (fileHeader && HeaderFileId(head) != 1) {
    check.kind = DataFileKind::kSecondaryFile;
    check.message = name + text::Format(" is a secondary data file of a database (file id %u), not its primary file. "
                                        "Select the primary data file (.mdf) of the database: its secondary files "
                                        "are read with it from the same folder.",
                                        HeaderFileId(head));
    return check;
  }

  Page boot;
  bool bootRead = size >= kBootPageOffset + static_cast<int64_t>(kPageSize) && boot.Load(file, kBootPageOffset);
  uint8_t bootType = bootRead ? boot.U8(kHeaderTypeWord + 1) : 0;
  // Whatever versions a boot page holds, the routing reads them (or the user chooses).
  if (bootRead && IsBootPage(boot)) {
    BootPageInfo info = BootPageFields(boot);
    check.currentVersion = info.currentVersion;
    check.createdVersion = info.createdVersion;
    check.kind = DataFileKind::kDataFile;
    return check;
  }
  if (size == 0) {
    check.kind = DataFileKind::kNotDataFile;
    check.message = name + u" is empty: it is not a SQL Server data file.";
    return check;
  }
  if (!fileHeader) {
    check.kind = DataFileKind::kNotDataFile;
    check.message = name + u" is not a SQL Server data file: " + WhatItHolds(head) + u".";
    return check;
  }
  if (!bootRead) {
    check.kind = DataFileKind::kCutShort;
    check.message = name + text::Format(" is cut short: its %lld bytes end before the boot page (page 9)",
                                        static_cast<long long>(size));
    // Nothing is read past this check, so the header's size is the only measure of the loss.
    std::optional<int64_t> recorded = fileHeader ? RecordedFileSizeInPages(file) : std::nullopt;
    const int64_t kPage = static_cast<int64_t>(kPageSize);
    int64_t missing = recorded ? *recorded * kPage - size : 0;
    if (missing > 0)
      check.message += text::Format("; its file header records %lld pages, so %lld bytes (%lld pages) of it are missing",
                                    static_cast<long long>(*recorded), static_cast<long long>(missing),
                                    static_cast<long long>((missing + kPage - 1) / kPage));
    check.message += u".";
    return check;
  }
  // A lost boot page costs its versions and collation, not the database: the pages around
  // it show a data file, read with the version the user chooses.
  check.kind = HasAllocationPages(head) ? DataFileKind::kBootPageLost : DataFileKind::kDamagedBootPage;
  check.message = name + text::Format(" is damaged at page 9: it is not a boot page (page type %u).", bootType);
  return check;
}
