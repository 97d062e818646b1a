#include "engine/rows/export_parts.h"

#include "engine/recovery_tool.h"
#include "engine/rows/date_and_number_values.h"
#include "engine/rows/export_texts.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "platform/text.h"

namespace {

// Markup held in a name or a value shows as text.
std::u16string HtmlEscaped(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// A CSV field: between double quotes, a double quote inside doubled, so that nothing of
// the value is lost.
std::u16string CsvField(const std::u16string& value) {
  std::u16string out = u"\"";
  for (char16_t c : value) {
    if (c == u'"') out.push_back(u'"');
    out.push_back(c);
  }
  return out + u"\",";
}

constexpr uint16_t kXlsColumnWidth = 5000;

}  // namespace

std::u16string ExportText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat) {
  std::u16string typed;
  if (TypeExportText(column, value, saveFormat, typed)) return typed;
  switch (value.kind) {
    case ValueKind::kValue:
      return value.text;
    case ValueKind::kNull:
    case ValueKind::kNullValue:
      return u"NULL";
    case ValueKind::kComputed:
      return column.m_bColumnSet ? u"Column_Set data" : u"Formula Base Data";
    case ValueKind::kStoredNowhere:
      return u"Formula Base Data";
    case ValueKind::kAbsent:
      break;
  }
  // Written before the column was added: decimal and numeric say 0 or NULL as their
  // literal would; every other type leaves the field empty.
  std::u16string literal;
  if ((column.m_nTypeId == sqltype::kDecimal || column.m_nTypeId == sqltype::kNumeric) &&
      AbsentDateOrNumberLiteral(column, literal))
    return literal;
  std::u16string exportText;
  if (AbsentVariantClrXmlTexts(column, literal, exportText)) return exportText;
  return {};
}

CExportParts::CExportParts(CSqlRecoveryTool& tool, const StructTableInfo& table)
    : tool_(tool), app_(tool.App()), table_(table) {}

CExportParts::~CExportParts() {
  if (file_) std::fclose(file_);
}

std::u16string CExportParts::PartPath(const char16_t* extension) const {
  std::u16string name = table_.m_strDisplayName;
  for (char16_t& c : name)
    if (c == u'/' || c == u'\0') c = u'_';
  if (name == u"." || name == u"..") name = u"_";
  return app_.m_strExportFolder + name + text::Format("_%u", tool_.m_nExportPart) + extension;
}

void CExportParts::Write(const std::string& bytes) {
  if (!file_ || writeFailed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    // A full disk ends this part's writing, not the program; the rows are still counted.
    writeFailed_ = true;
    tool_.LogLine(u"Writing the export part failed: " + PartPath(app_.m_nSaveFormat == SAVE_FORMAT_CSV ? u".csv" : u".html"));
  }
}

void CExportParts::WriteUtf16(const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  Write(bytes);
}

// A part that cannot be created loses the table's rows: the user must know.
int CExportParts::PartNotCreated(const char16_t* extension) {
  tool_.LogLine(u"The export part could not be created: " + PartPath(extension));
  return 0;
}

int CExportParts::OpenFirstPart() {
  tool_.m_nExportPart = 0;
  rowsWritten_ = 0;
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV: return OpenCsvPart();
    case SAVE_FORMAT_HTML: return OpenHtmlPart();
    case SAVE_FORMAT_XLS: return OpenXlsPart();
    default: return 0;
  }
}

void CExportParts::CloseLastPart() {
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV: CloseCsvPart(); break;
    case SAVE_FORMAT_HTML: CloseHtmlPart(); break;
    case SAVE_FORMAT_XLS: if (xlsOpen_) SaveXlsPart(); break;
    default: break;
  }
}

bool CExportParts::WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) {
  std::vector<std::u16string> texts;
  texts.reserve(values.size());
  for (size_t i = 0; i < values.size() && i < plan.columns.size(); ++i)
    texts.push_back(ExportText(*plan.columns[i].column, values[i], app_.m_nSaveFormat));
  WriteExportRow(texts);
  return true;
}

void CExportParts::WriteExportRow(const std::vector<std::u16string>& values) {
  bool newPart = rowsWritten_ != 0 && rowsWritten_ % EXPORT_ROWS_PER_PART == 0;
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV: {
      if (!file_) break;
      if (newPart) {
        CloseCsvPart();
        ++tool_.m_nExportPart;
        if (!OpenCsvPart()) break;
      }
      std::u16string line;
      for (const std::u16string& v : values) line += CsvField(v);
      Write(text::Utf16ToUtf8(line) + "\r\n");
      break;
    }
    case SAVE_FORMAT_HTML: {
      if (!file_) break;
      if (newPart) {
        CloseHtmlPart();
        ++tool_.m_nExportPart;
        if (!OpenHtmlPart()) break;
      }
      std::u16string row = u"<tr>";
      for (const std::u16string& v : values) row += u"<td>" + HtmlEscaped(v) + u"</td>";
      WriteUtf16(row + u"</tr>");
      break;
    }
    case SAVE_FORMAT_XLS: {
      if (newPart) {
        SaveXlsPart();
        ++tool_.m_nExportPart;
        OpenXlsPart();
      }
      uint32_t row = static_cast<uint32_t>(rowsWritten_ % EXPORT_ROWS_PER_PART) + 1;
      for (size_t i = 0; i < values.size(); ++i) workbook_.SetCell(row, static_cast<uint32_t>(i), values[i]);
      break;
    }
    default:
      break;
  }
  ++rowsWritten_;
}

int CExportParts::OpenCsvPart() {
  if (file_) std::fclose(file_);
  writeFailed_ = false;
  file_ = std::fopen(text::Utf16ToUtf8(PartPath(u".csv")).c_str(), "wb");
  if (!file_) return PartNotCreated(u".csv");
  // UTF-8 with a byte-order mark: every character of the database survives, and
  // spreadsheet programs recognise the encoding.
  std::u16string header;
  for (const StructColumnInfo& column : table_.m_pColumns) header += column.m_strName + u",";
  Write("\xEF\xBB\xBF" + text::Utf16ToUtf8(header) + "\r\n");
  return 1;
}

void CExportParts::CloseCsvPart() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int CExportParts::OpenHtmlPart() {
  if (file_) std::fclose(file_);
  writeFailed_ = false;
  file_ = std::fopen(text::Utf16ToUtf8(PartPath(u".html")).c_str(), "wb");
  if (!file_) return PartNotCreated(u".html");
  std::u16string name = HtmlEscaped(table_.m_strDisplayName);
  std::u16string head =
      u"<!DOCTYPE><html><head><title>" + name +
      u"</title><style>table { width:100%; } table, th, td { border: 1px solid; border-collapse: collapse; }"
      u"th, td { padding: 10px; text-align: left; column-width: 200px; } table#t01 tr:nth-child(even) { "
      u"background-color: #eee; }"
      u"table#t01 tr:nth-child(odd) { background-color:#fff; } table#t01 th { background-color: #a2a2a2; color: "
      u"black; } </style></head><p align=center>" +
      name + u"</p><body><table id=\"t01\"><tr>";
  for (const StructColumnInfo& column : table_.m_pColumns) head += u"<th>" + HtmlEscaped(column.m_strName) + u"</th>";
  head += u"</tr>";
  Write("\xFF\xFE");
  WriteUtf16(head);
  return 1;
}

void CExportParts::CloseHtmlPart() {
  if (!file_) return;
  WriteUtf16(u"</table></body></html>");
  std::fclose(file_);
  file_ = nullptr;
}

int CExportParts::OpenXlsPart() {
  workbook_.Reset();
  uint32_t index = 0;
  for (const StructColumnInfo& column : table_.m_pColumns) {
    workbook_.AddColumnInfo(static_cast<uint16_t>(std::min<uint32_t>(index, 0xFFFF)), kXlsColumnWidth);
    workbook_.SetCell(0, index, column.m_strName, true);
    ++index;
  }
  xlsOpen_ = true;
  return 1;
}

void CExportParts::SaveXlsPart() {
  // The part reaches the disk whole or not at all; a part that cannot be written loses
  // its rows and says so.
  if (!workbook_.Save(text::Utf16ToUtf8(PartPath(u".xls"))))
    tool_.LogLine(u"Writing the export part failed: " + PartPath(u".xls"));
}
