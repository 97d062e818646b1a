/*
 * Builds an Excel 97 workbook with one sheet of text cells in memory. SetCell stores each distinct
 * text once and gives the cell its index; WorkbookStream turns the rows, columns and strings into
 * BIFF8 records, the workbook's own first and the sheet's after them; CompoundFileWithStream wraps
 * such a stream in the sector format that .xls files use. WorkbookStream leaves the cells as they
 * are, so more can be added and the stream built again, while Reset starts an empty sheet.
 */
#include "platform/xls_workbook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file.h"

namespace platform {

namespace {

// ---- BIFF8 records ----------------------------------------------------------------------

constexpr size_t kMaxRecordData = 8224;

// A growing run of records, each a 16-bit type, a 16-bit data length and the data. The Put
// functions append with the low byte first, whatever the machine's own order. `bytes` is open
// because WorkbookStream fills in an offset after the record was added.
class Biff {
 public:
  std::vector<uint8_t> bytes;

  // `data` must stay within kMaxRecordData. Of the records made here only the shared strings can
  // outgrow it, and SharedStrings splits them beforehand.
  void Record(uint16_t type, const std::vector<uint8_t>& data) {
    Put16(bytes, type);
    Put16(bytes, static_cast<uint16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  static void Put8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
  static void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
  }
  // A short name (font, sheet): 8-bit character count, flags 1 (UTF-16), the characters.
  static void PutShortName(std::vector<uint8_t>& out, const std::u16string& name) {
    // The count is one byte, so a name may have at most 255 characters.
    Put8(out, static_cast<uint8_t>(name.size()));
    Put8(out, 1);
    for (char16_t c : name) Put16(out, c);
  }
};

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kWindow1 = 0x003D, kFont = 0x0031,
                   kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C,
                   kDimensions = 0x0200, kColInfo = 0x007D, kWindow2 = 0x023E, kLabelSst = 0x00FD;

// Default cell format of data cells and the header format after the 15 style formats.
constexpr uint16_t kDefaultCellXf = 15;
constexpr uint16_t kHeaderXf = 16;

// Opens a substream: WorkbookStream passes 0x0005 for the workbook globals and 0x0010 for the
// worksheet.
std::vector<uint8_t> Bof(uint16_t kind) {
  std::vector<uint8_t> d;
  Biff::Put16(d, 0x0600);  // BIFF8
  Biff::Put16(d, kind);
  Biff::Put16(d, 0x0DBB);
  Biff::Put16(d, 0x07CC);
  Biff::Put32(d, 0);
  Biff::Put32(d, 0x00000006);
  return d;
}

std::vector<uint8_t> Font(uint16_t weight) {
  std::vector<uint8_t> d;
  Biff::Put16(d, 200);     // 10 points
  Biff::Put16(d, weight >= 700 ? 1 : 0);  // no italic or strike-out; bit 0 repeats bold for older readers
  Biff::Put16(d, 0x7FFF);  // automatic colour
  Biff::Put16(d, weight);
  Biff::Put16(d, 0);       // escapement
  Biff::Put8(d, 0);        // underline
  Biff::Put8(d, 0);        // family
  Biff::Put8(d, 0);        // character set
  Biff::Put8(d, 0);
  Biff::PutShortName(d, u"Arial");
  return d;
}

// The order of the puts is the record's fixed layout of 20 bytes. `font` is the font number as
// BIFF counts it, in which 4 is left out.
std::vector<uint8_t> Xf(uint16_t font, bool style, uint8_t usedAttributes) {
  std::vector<uint8_t> d;
  Biff::Put16(d, font);
  Biff::Put16(d, 0);                        // number format General
  Biff::Put16(d, style ? 0xFFF5 : 0x0001);  // style XF / cell XF with parent 0, locked
  Biff::Put8(d, 0x20);                      // general, bottom, no wrap
  Biff::Put8(d, 0);                         // rotation
  Biff::Put8(d, 0);                         // indent
  Biff::Put8(d, usedAttributes);
  Biff::Put32(d, 0);                        // no borders
  Biff::Put32(d, 0);
  Biff::Put16(d, 0x20C0);                   // pattern colours 64 and 65
  return d;
}

// The shared strings: one SST record and as many CONTINUE records as the strings need.
// A string's header never splits; its characters may, each continuation starting with
// the flags byte again.
void SharedStrings(Biff& out, const std::deque<std::u16string>& strings, uint32_t total) {
  std::vector<std::vector<uint8_t>> records(1);
  // First the number of cells that use a string, then the number of distinct strings: cells "a",
  // "b", "a" give 3 and 2.
  Biff::Put32(records[0], total);
  Biff::Put32(records[0], static_cast<uint32_t>(strings.size()));
  for (const std::u16string& s : strings) {
    // Starts a new record when the three bytes of the header (count and flags) would not fit
    // whole.
    if (records.back().size() + 3 > kMaxRecordData) records.emplace_back();
    Biff::Put16(records.back(), static_cast<uint16_t>(std::min<size_t>(s.size(), 0xFFFF)));
    Biff::Put8(records.back(), 1);
    // The same cap as in the count above, so that the count and the characters written agree.
    size_t length = std::min<size_t>(s.size(), 0xFFFF);
    size_t i = 0;
    while (i < length) {
      // Rounds down, so a character's two bytes stay together even if one byte of the record is
      // left over. Example: a first string of 5000 characters starts after 8 + 3 bytes, has room
      // for 4106 and fills the record to 8223 bytes; the other 894 follow the flags byte of the
      // next record.
      size_t room = (kMaxRecordData - records.back().size()) / 2;
      if (room == 0) {
        records.emplace_back();
        Biff::Put8(records.back(), 1);
        continue;
      }
      size_t n = std::min(room, length - i);
      for (size_t k = 0; k < n; ++k) Biff::Put16(records.back(), s[i + k]);
      i += n;
    }
  }
  out.Record(kSst, records[0]);
  for (size_t r = 1; r < records.size(); ++r) out.Record(kContinue, records[r]);
}

}  // namespace

// Everything goes together: the cells hold positions in `strings_`, and `cellCount_` counts the
// cells in `rows_`.
void XlsWorkbook::Reset() {
  strings_.clear();
  stringIndex_.clear();
  rows_.clear();
  columns_.clear();
  cellCount_ = 0;
}

// Any column is accepted here; WorkbookStream leaves out those beyond kMaxColumn.
void XlsWorkbook::AddColumnInfo(uint16_t column, uint16_t width) { columns_.push_back({column, width}); }

// Sets, replaces or, with an empty text, removes a cell. False means the place lies outside the
// sheet and nothing was changed. A row's cells stay sorted by column without duplicates, which the
// search here and the output in WorkbookStream depend on.
bool XlsWorkbook::SetCell(uint32_t row, uint32_t column, std::u16string_view text, bool header) {
  if (row > kMaxRow || column > kMaxColumn) return false;
  // Rows skipped on the way are added empty and later give no records.
  if (rows_.size() <= row) rows_.resize(row + 1);
  auto& cells = rows_[row];
  // Rows are mostly filled left to right: the place is usually the end.
  auto at = cells.end();
  // When the last cell lies left of `column`, the end is the right place. Otherwise the search
  // finds the cell itself or the first one to its right: with columns 0, 1 and 4, column 2 goes
  // before 4.
  if (!cells.empty() && cells.back().first >= column)
    at = std::lower_bound(cells.begin(), cells.end(), column,
                          [](const std::pair<uint16_t, Cell>& cell, uint32_t c) { return cell.first < c; });
  bool exists = at != cells.end() && at->first == column;
  if (text.empty()) {
    if (exists) {
      // The text stays in `strings_`, because taking it out would shift the indexes that other
      // cells hold.
      cells.erase(at);
      --cellCount_;
    }
    return true;
  }
  // A text seen before is reused, so equal cells share one entry of the string table.
  auto known = stringIndex_.find(text);
  if (known == stringIndex_.end()) {
    strings_.emplace_back(text);
    // The index is the text's position in `strings_`, which is also its position in the written
    // table; new texts must therefore go at the end.
    known = stringIndex_.emplace(strings_.back(), static_cast<uint32_t>(strings_.size() - 1)).first;
  }
  Cell cell{known->second, header};
  if (exists) {
    // Replacing a cell leaves `cellCount_` as it was.
    at->second = cell;
  } else {
    cells.insert(at, {static_cast<uint16_t>(column), cell});
    ++cellCount_;
  }
  return true;
}

// Puts the records in the order readers expect. Fonts, cell formats and strings are referred to by
// their position, so a record added or moved among them changes what the numbers mean.
std::vector<uint8_t> XlsWorkbook::WorkbookStream() const {
  Biff globals;
  globals.Record(kBof, Bof(0x0005));
  std::vector<uint8_t> codePage;
  Biff::Put16(codePage, 1200);  // UTF-16
  globals.Record(kCodePage, codePage);
  std::vector<uint8_t> window1;
  for (uint16_t v : {0, 0, 0x3000, 0x1E00, 0x0038, 0, 0, 1, 0x0258}) Biff::Put16(window1, v);
  globals.Record(kWindow1, window1);
  // Fonts 0 to 3 are the defaults; index 4 does not exist in BIFF, so the bold header
  // font, the fifth record, is font 5.
  for (int i = 0; i < 4; ++i) globals.Record(kFont, Font(400));
  globals.Record(kFont, Font(700));
  // Formats are numbered in the order written: these take 0 to 14, which puts the next two at
  // kDefaultCellXf and kHeaderXf.
  for (int i = 0; i < 15; ++i) globals.Record(kXf, Xf(0, true, 0));
  globals.Record(kXf, Xf(0, false, 0));
  globals.Record(kXf, Xf(5, false, 0x08));  // uses its own font
  std::vector<uint8_t> style;
  Biff::Put16(style, 0x8000);  // built-in style on XF 0
  Biff::Put8(style, 0);        // Normal
  Biff::Put8(style, 0xFF);
  globals.Record(kStyle, style);
  // The sheet's offset is known only after the string table and the closing record are written, so
  // the place is remembered.
  size_t boundSheetAt = globals.bytes.size();
  std::vector<uint8_t> boundSheet;
  Biff::Put32(boundSheet, 0);  // the sheet's offset, filled in below
  Biff::Put16(boundSheet, 0);  // visible worksheet
  Biff::PutShortName(boundSheet, u"Sheet1");
  globals.Record(kBoundSheet, boundSheet);
  SharedStrings(globals, strings_, cellCount_);
  globals.Record(kEof, {});

  uint32_t sheetOffset = static_cast<uint32_t>(globals.bytes.size());
  // The 4 steps over the record's type and length to the first field of its data.
  std::memcpy(globals.bytes.data() + boundSheetAt + 4, &sheetOffset, 4);

  Biff sheet;
  sheet.Record(kBof, Bof(0x0010));
  // Both bounds are one past the last used place: a single cell in row 4, column 2 gives 5 and 3,
  // and an empty sheet gives 0 and 0.
  uint32_t lastRow = 0;
  uint16_t lastColumn = 0;
  for (uint32_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row].empty()) continue;
    lastRow = row + 1;
    // The last cell of a row has its highest column, since rows are kept sorted.
    lastColumn = std::max<uint16_t>(lastColumn, rows_[row].back().first + 1);
  }
  std::vector<uint8_t> dimensions;
  Biff::Put32(dimensions, 0);
  Biff::Put32(dimensions, lastRow);
  Biff::Put16(dimensions, 0);
  Biff::Put16(dimensions, lastColumn);
  Biff::Put16(dimensions, 0);
  sheet.Record(kDimensions, dimensions);
  for (const ColumnInfo& c : columns_) {
    if (c.column > kMaxColumn) continue;  // a column the sheet does not have takes no record
    std::vector<uint8_t> info;
    // The first and last column of the range are the same, so a record sets the width of one
    // column.
    for (uint16_t v : {c.column, c.column, c.width, uint16_t{0}, uint16_t{0}, uint16_t{0}}) Biff::Put16(info, v);
    sheet.Record(kColInfo, info);
  }
  std::vector<uint8_t> label;
  // Going through the rows and their sorted cells gives the records row by row and from left to
  // right.
  for (uint32_t row = 0; row < rows_.size(); ++row) {
    for (const auto& [column, cell] : rows_[row]) {
      label.clear();
      Biff::Put16(label, static_cast<uint16_t>(row));
      Biff::Put16(label, column);
      Biff::Put16(label, cell.header ? kHeaderXf : kDefaultCellXf);
      Biff::Put32(label, cell.stringIndex);
      sheet.Record(kLabelSst, label);
    }
  }
  std::vector<uint8_t> window2;
  for (uint16_t v : {0x06B6, 0, 0, 0x40, 0, 0, 0, 0, 0}) Biff::Put16(window2, v);
  sheet.Record(kWindow2, window2);
  sheet.Record(kEof, {});

  // The globals must stay in front with nothing before them, since the sheet's offset was taken as
  // their size.
  std::vector<uint8_t> stream = std::move(globals.bytes);
  stream.insert(stream.end(), sheet.bytes.begin(), sheet.bytes.end());
  return stream;
}

// ---- the compound file ----------------------------------------------------------------

namespace {

constexpr uint32_t kSector = 512;
// Marks in the sector tables that stand in place of a sector number: unused, last of a chain, and
// sectors that hold the FAT or the DIFAT itself.
constexpr uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMiniStreamCutoff = 4096;

// Overwrites bytes that exist already, unlike Biff's Put functions, which append; `out` must reach
// to at least `at + 4`.
void Put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16At(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Fills one 128-byte entry of the directory. Fields not set here keep the zeros the file was
// created with.
void DirectoryEntry(std::vector<uint8_t>& out, size_t at, const std::u16string& name, uint8_t type, uint32_t child,
                    uint32_t start, uint32_t size) {
  // At most 31 characters are copied, which leaves a zero character before the length field at
  // byte 64.
  for (size_t i = 0; i < name.size() && i < 31; ++i) Put16At(out, at + 2 * i, name[i]);
  // The length is in bytes and includes the closing zero: "Root Entry" gives 22. An unused entry
  // has 0.
  Put16At(out, at + 64, static_cast<uint16_t>(name.empty() ? 0 : 2 * (name.size() + 1)));
  out[at + 66] = type;
  out[at + 67] = 1;  // black
  // No left or right neighbour: the root has a single child, so there is no tree to link.
  Put32At(out, at + 68, kNoStream);
  Put32At(out, at + 72, kNoStream);
  Put32At(out, at + 76, child);
  Put32At(out, at + 116, start);
  Put32At(out, at + 120, size);
}

}  // namespace

// Lays the file out as a header, the stream, one directory sector, the FAT and, for large files,
// the DIFAT. `stream` is taken by value because it may be padded, and the directory then gives the
// padded size.
std::vector<uint8_t> CompoundFileWithStream(const std::u16string& streamName, std::vector<uint8_t> stream) {
  // Streams below the cutoff would live in the mini stream; padding keeps this writer to
  // plain sectors, and readers of the workbook stop at its last EOF record.
  if (stream.size() < kMiniStreamCutoff) stream.resize(kMiniStreamCutoff, 0);
  // Rounded up: 4097 bytes take 9 sectors.
  uint32_t streamSectors = static_cast<uint32_t>((stream.size() + kSector - 1) / kSector);
  // FAT and DIFAT sectors count themselves: settle their numbers together.
  uint32_t fatSectors = 1, difatSectors = 0;
  // Repeats until the counts confirm themselves. A stream of 127 sectors first gives a total of
  // 129, which needs two FAT sectors; with two the total is 130, which still needs two, and the
  // loop ends.
  for (;;) {
    uint32_t total = streamSectors + 1 + fatSectors + difatSectors;
    uint32_t needFat = (total + 127) / 128;
    // The header has places for 109 FAT sectors and a DIFAT sector for 127 more, so the 110th
    // calls for the first DIFAT sector.
    uint32_t needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
    if (needFat == fatSectors && needDifat == difatSectors) break;
    fatSectors = needFat;
    difatSectors = needDifat;
  }
  uint32_t directorySector = streamSectors;
  uint32_t firstFat = directorySector + 1;
  uint32_t firstDifat = firstFat + fatSectors;
  uint32_t totalSectors = firstDifat + difatSectors;

  // The header takes the first 512 bytes and has no sector number, hence the one extra here and in
  // `sectorAt`: sector 0 starts at byte 512.
  std::vector<uint8_t> file(kSector * (1 + static_cast<size_t>(totalSectors)), 0);
  auto sectorAt = [](uint32_t sector) { return kSector * (static_cast<size_t>(sector) + 1); };

  // Header.
  const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), signature, 8);
  Put16At(file, 24, 0x003E);
  Put16At(file, 26, 0x0003);
  Put16At(file, 28, 0xFFFE);
  Put16At(file, 30, 9);  // 512-byte sectors
  Put16At(file, 32, 6);  // 64-byte mini sectors
  Put32At(file, 44, fatSectors);
  Put32At(file, 48, directorySector);
  Put32At(file, 56, kMiniStreamCutoff);
  Put32At(file, 60, kEndOfChain);
  Put32At(file, 64, 0);
  Put32At(file, 68, difatSectors ? firstDifat : kEndOfChain);
  Put32At(file, 72, difatSectors);
  // The 109 places run from byte 76 to the end of the header at 512.
  for (uint32_t i = 0; i < 109; ++i) Put32At(file, 76 + 4 * i, i < fatSectors ? firstFat + i : kFreeSect);

  // DIFAT sectors: 127 FAT sector ids each and the next DIFAT sector.
  for (uint32_t d = 0; d < difatSectors; ++d) {
    size_t at = sectorAt(firstDifat + d);
    for (uint32_t i = 0; i < 127; ++i) {
      // Goes on after the 109 in the header: the first DIFAT sector lists FAT sectors 109 to 235,
      // counted from 0.
      uint32_t fat = 109 + d * 127 + i;
      Put32At(file, at + 4 * i, fat < fatSectors ? firstFat + fat : kFreeSect);
    }
    Put32At(file, at + 508, d + 1 < difatSectors ? firstDifat + d + 1 : kEndOfChain);
  }

  // FAT.
  std::vector<uint32_t> fat(static_cast<size_t>(fatSectors) * 128, kFreeSect);
  // A sector's entry names the one after it: a chain of three would read 1, 2, end. The entries
  // beyond the file's last sector stay free.
  for (uint32_t s = 0; s < streamSectors; ++s) fat[s] = s + 1 < streamSectors ? s + 1 : kEndOfChain;
  fat[directorySector] = kEndOfChain;
  for (uint32_t s = 0; s < fatSectors; ++s) fat[firstFat + s] = kFatSect;
  for (uint32_t s = 0; s < difatSectors; ++s) fat[firstDifat + s] = kDifSect;
  // The FAT sectors lie one after another, so the table can be written as a single run.
  for (size_t i = 0; i < fat.size(); ++i) Put32At(file, sectorAt(firstFat) + 4 * i, fat[i]);

  // Directory: the root and the one stream.
  size_t dir = sectorAt(directorySector);
  // The 1 is the position of the stream's entry, the next one in this directory.
  DirectoryEntry(file, dir, u"Root Entry", 5, 1, kEndOfChain, 0);
  DirectoryEntry(file, dir + 128, streamName, 2, kNoStream, 0, static_cast<uint32_t>(stream.size()));
  // Four entries fill the 512-byte sector; the two left over are written as unused.
  for (int i = 2; i < 4; ++i) DirectoryEntry(file, dir + 128 * i, u"", 0, kNoStream, 0, 0);

  // The stream starts in sector 0, as its directory entry and its FAT chain say. What is left of
  // its last sector stays zero.
  std::memcpy(file.data() + sectorAt(0), stream.data(), stream.size());
  return file;
}

}  // namespace platform
