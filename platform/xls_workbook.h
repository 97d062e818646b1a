// A small writer of Excel 97-2003 workbooks: one worksheet "Sheet1" of text cells, in
// BIFF8 records inside an OLE compound file. Enough for the export of recovered rows;
// no reading, no formulas, no numbers.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class XlsWorkbook {
 public:
  static constexpr uint32_t kMaxRow = 65535;
  static constexpr uint16_t kMaxColumn = 255;

  // Back to an empty workbook with one empty worksheet.
  void Reset();
  // Column widths, in 1/256 of a character.
  void AddColumnInfo(uint16_t column, uint16_t width);
  // A text cell; `header` gives it the bold header format. False where the sheet has no
  // cell (beyond row 65535 or column 255). An empty text leaves the cell empty.
  bool SetCell(uint32_t row, uint32_t column, std::u16string_view text, bool header = false);
  // The BIFF8 stream; the file is this stream as "Workbook" in a compound file
  // (CompoundFileWithStream).
  std::vector<uint8_t> WorkbookStream() const;

 private:
  struct Cell {
    uint32_t stringIndex;
    bool header;
  };
  struct ColumnInfo {
    uint16_t column;
    uint16_t width;
  };
  // Shared strings in order of first use (a deque: the index's views of them stay valid),
  // and where each one stands.
  std::deque<std::u16string> strings_;
  std::unordered_map<std::u16string_view, uint32_t> stringIndex_;
  // The cells of each row, by row number, in column order.
  std::vector<std::vector<std::pair<uint16_t, Cell>>> rows_;
  std::vector<ColumnInfo> columns_;
  uint32_t cellCount_ = 0;
};

// The OLE compound file (version 3, 512-byte sectors) holding one stream.
std::vector<uint8_t> CompoundFileWithStream(const std::u16string& streamName, std::vector<uint8_t> stream);

}  // namespace platform
