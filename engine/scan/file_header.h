// The file header (page 0 of every data file): the size in pages that the server recorded
// for the file, to tell a file that was cut short from a whole one, a longer one, or one
// whose header is what is damaged. Both layouts keep it in the same field of the header's
// record (the 7.0/2000 one behind torn-page bits, and with older records of the file's
// sizes before the one slot 0 lists).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file.h"

// The size in pages that the file header records, read from the fifth variable-length
// field of its record (four bytes). Nothing when page 0 is not a file header or its
// record does not hold the field as expected (a damaged header).
std::optional<int64_t> RecordedFileSizeInPages(const platform::ReadOnlyFile& file);

// What a data file's end shows, from the size its header records, the pages it really
// holds and its allocation pages (the page free space page covering its end, the global
// allocation map for what that page does not cover, and for the extent the file holds in
// part when that page cannot be read). The file is cut short only where pages that its
// header counts or its maps mark used are missing: bytes past the recorded size are no cut,
// nor is a header that records more pages when the maps the file holds mark none of them
// used (unless the file ends inside one of those pages: a server writes whole pages). Pages
// past the recorded size that the maps mark used show a header that records too few.
struct FileEnd {
  int64_t size = 0;                      // bytes in the file
  std::optional<int64_t> recordedPages;  // what the file header records; nothing when it cannot say
  std::optional<int64_t> lastUsedPage;   // the last page at or past the file's end that the maps mark used
  bool mapsRead = false;                 // the maps covering the pages past the end could be read
  int64_t missingBytes = 0;              // > 0: the file is cut short
  int64_t extraBytes = 0;                // bytes past the recorded size (or past the last whole page)
  bool extraUsed = false;                // the maps mark pages among those extra bytes used: the header records too few
  bool extraUnjudged = false;            // no map could say whether the pages among the extra bytes are used
  bool headerDisagrees = false;          // the header records pages the file lacks, none of them used
};
FileEnd ExamineFileEnd(const platform::ReadOnlyFile& file);

// What the log and the closing notice say of a file of which `missingBytes` are missing:
// the selected file, or the secondary data file named `secondaryName`.
std::u16string CutShortWarning(int64_t missingBytes, const std::u16string& secondaryName = {});

// The log's line on a file's end: cut short, bytes past its recorded size, or a header size
// that disagrees while no used page is missing; empty for a whole file.
std::u16string FileEndLine(const FileEnd& end, const std::u16string& secondaryName = {});
