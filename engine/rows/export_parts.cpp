#include "engine/rows/export_parts.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "engine/recovery_tool.h"
#include "engine/rows/date_and_number_values.h"
#include "engine/rows/export_texts.h"
#include "engine/rows/variant_clr_xml_values.h"
#include "engine/values/quoting.h"
#include "platform/file.h"
#include "platform/durable_file.h"
#include "platform/own_file.h"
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

// The text of a CSV field in UTF-8, a double quote inside doubled, so that nothing of the
// value is lost.
void AppendCsvText(std::u16string_view value, std::string& out, std::u16string& scratch) {
  if (value.find(u'"') == std::u16string_view::npos) {
    text::AppendUtf8(value, out);
    return;
  }
  scratch.clear();
  for (char16_t c : value) {
    if (c == u'"') scratch.push_back(u'"');
    scratch.push_back(c);
  }
  text::AppendUtf8(scratch, out);
}

// A CSV field: its text between double quotes, then a comma.
void AppendCsvField(std::u16string_view value, std::string& out, std::u16string& scratch) {
  out.push_back('"');
  AppendCsvText(value, out, scratch);
  out += "\",";
}

// A table cell of an HTML part in UTF-16LE, markup shown as text.
void AppendHtmlCell(std::u16string_view value, std::string& out) {
  text::AppendUtf16Le(u"<td>", out);
  size_t from = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char16_t* entity = value[i] == u'&' ? u"&amp;" : value[i] == u'<' ? u"&lt;" : value[i] == u'>' ? u"&gt;" : nullptr;
    if (!entity) continue;
    text::AppendUtf16Le(value.substr(from, i - from), out);
    text::AppendUtf16Le(entity, out);
    from = i + 1;
  }
  text::AppendUtf16Le(value.substr(from), out);
  text::AppendUtf16Le(u"</td>", out);
}

// An XLS row as encoded: per cell a 32-bit little-endian count of UTF-16 units, then the
// units, little-endian.
void AppendXlsCell(std::u16string_view value, std::string& out) {
  uint32_t n = static_cast<uint32_t>(value.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  text::AppendUtf16Le(value, out);
}

// Four ASCII units at `units` as four bytes: each unit's low byte, packed in order.
inline void PackAsciiUnits(const char16_t* units, char* out) {
  static_assert(std::endian::native == std::endian::little, "the units are packed as little-endian words");
  uint64_t word = 0;
  std::memcpy(&word, units, sizeof word);
  uint64_t spread = word | (word >> 8);  // bytes a b b c c d d 0
  auto bytes = static_cast<uint32_t>((spread & 0xFFFF) | ((spread >> 16) & 0xFFFF0000));
  std::memcpy(out, &bytes, sizeof bytes);
}

// Whether four units are all ASCII and none is a double quote.
inline bool ArePlainUnits(const char16_t* units) {
  uint64_t word = 0;
  std::memcpy(&word, units, sizeof word);
  if (word & 0xFF80FF80FF80FF80ull) return false;
  uint64_t quotes = word ^ 0x0022002200220022ull;  // a zero unit where a quote was
  return ((quotes - 0x0001000100010001ull) & ~quotes & 0x8000800080008000ull) == 0;
}

// Copies the units at the start of `text` that are ASCII and not a double quote to `out`,
// one byte each, and returns how many: most CSV fields are such text whole. Four units a
// step; the last ones as the last four, which may overlap those already copied.
size_t CopyPlainCsvPrefix(std::u16string_view text, char* out) {
  size_t k = 0;
  for (; k + 4 <= text.size() && ArePlainUnits(text.data() + k); k += 4) PackAsciiUnits(text.data() + k, out + k);
  if (k < text.size() && text.size() >= 4 && k + 4 > text.size() && ArePlainUnits(text.data() + text.size() - 4)) {
    PackAsciiUnits(text.data() + text.size() - 4, out + text.size() - 4);
    return text.size();
  }
  for (; k < text.size() && text[k] < 0x80 && text[k] != u'"'; ++k) out[k] = static_cast<char>(text[k]);
  return k;
}

// The same for a number's text, which is ASCII without quotes throughout: nothing to
// look at.
size_t CopyNumberText(std::u16string_view text, char* out) {
  if (text.size() < 4) {
    for (size_t k = 0; k < text.size(); ++k) out[k] = static_cast<char>(text[k]);
    return text.size();
  }
  for (size_t k = 0; k + 4 <= text.size(); k += 4) PackAsciiUnits(text.data() + k, out + k);
  PackAsciiUnits(text.data() + text.size() - 4, out + text.size() - 4);
  return text.size();
}

// Types whose value text is a number: digits, sign, point and exponent only.
bool HasNumberText(uint8_t typeId) {
  switch (typeId) {
    case sqltype::kTinyInt: case sqltype::kSmallInt: case sqltype::kInt: case sqltype::kBigInt:
    case sqltype::kSmallMoney: case sqltype::kMoney: case sqltype::kReal: case sqltype::kFloat:
    case sqltype::kDecimal: case sqltype::kNumeric:
      return true;
    default:
      return false;
  }
}

constexpr uint16_t kXlsColumnWidth = 5000;
// The longest text of an XLS cell; the workbook writer cuts longer ones.
constexpr size_t kXlsMaxTextUnits = 0xFFFF;
// Part files are the user's documents: created as the umask allows, like any other file.
constexpr unsigned kPartFileMode = 0666;
constexpr char16_t kTemporarySuffix[] = u".part";
// What follows a table's name in its longest part file name: "_", the part number,
// ".html" and the temporary suffix.
constexpr size_t kPartNameTailBytes = 1 + 10 + 5 + 5;

// The longest start of `name` whose UTF-8 form has at most `limit` bytes, never cutting a
// surrogate pair.
std::u16string CutToUtf8Bytes(const std::u16string& name, size_t limit) {
  size_t bytes = 0;
  size_t i = 0;
  while (i < name.size()) {
    char16_t c = name[i];
    bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF;
    size_t width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + width > limit) break;
    bytes += width;
    i += pair ? 2 : 1;
  }
  return name.substr(0, i);
}
// A part's bytes go to its file once this many are waiting.
constexpr size_t kWriteBufferBytes = 1 << 20;
// Runs of part files that could not be removed named in the log line before the rest is
// only counted: a table of hundreds of parts still gets one readable line.
constexpr size_t kNamedRuns = 10;

// What a failed sync, rename or removal means. Not ErrorText, which reads EPERM and EINVAL
// as an opened file's: a rename or removal refused in an append-only folder is EPERM too.
std::u16string SystemErrorText(int error) { return text::Utf8ToUtf16(std::strerror(error)); }

// 0 when `path` was removed, errno otherwise.
int RemoveFile(const std::string& path) { return platform::SyncCallsInUse().remove(path.c_str()) == 0 ? 0 : errno; }

// Whether `path` is the very file `device`/`inode`, not one of the same name that is
// someone else's.
bool IsFile(const std::string& path, uint64_t device, uint64_t inode) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == device &&
         status.st_ino == inode;
}

// What a cell exports in place of its value's own text: its type's text, "NULL", the
// computed-column texts, or what a column without a stored value shows.
std::u16string_view StandInText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat,
                                std::u16string& scratch) {
  if (TypeExportText(column, value, saveFormat, scratch)) return scratch;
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
    case ValueKind::kEmpty:
      return {};
    case ValueKind::kAbsent:
      if (!(column.m_byStatus & 1)) return u"NULL";
      break;
  }
  // A NOT NULL column added after the record was written: decimal and numeric say 0 as
  // their literal would; every other type leaves the field empty.
  std::u16string literal;
  if ((column.m_nTypeId == sqltype::kDecimal || column.m_nTypeId == sqltype::kNumeric) &&
      AbsentDateOrNumberLiteral(column, literal)) {
    scratch = std::move(literal);
    return scratch;
  }
  std::u16string exportText;
  if (AbsentVariantClrXmlTexts(column, literal, exportText)) {
    scratch = std::move(exportText);
    return scratch;
  }
  return {};
}

// ExportTextView, inline for the rows of a save.
inline std::u16string_view CellText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat,
                                    std::u16string& scratch) {
  // Most cells: a read value that exports as itself.
  if (value.kind == ValueKind::kValue && !HasOwnExportText(column.m_nTypeId)) return value.text;
  return StandInText(column, value, saveFormat, scratch);
}

}  // namespace

std::u16string_view ExportTextView(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat,
                                   std::u16string& scratch) {
  return CellText(column, value, saveFormat, scratch);
}

std::u16string ExportText(const StructColumnInfo& column, const ColumnValue& value, uint8_t saveFormat) {
  std::u16string scratch;
  return std::u16string(ExportTextView(column, value, saveFormat, scratch));
}

std::u16string ExportFileNames::Reserve(const std::u16string& folder, const std::u16string& displayName) {
  // Line breaks written out as the statements write them: a listing of the folder, read
  // line by line, never starts a line inside a file name.
  std::u16string name = SentName(displayName);
  for (char16_t& c : name)
    if (c == u'/' || c == u'\0') c = u'_';
  if (name.empty() || name == u"." || name == u"..") name = u"_";
  size_t limit = platform::FileNameLimit(folder);
  size_t room = limit > kPartNameTailBytes + 8 ? limit - kPartNameTailBytes : 8;
  std::u16string base = CutToUtf8Bytes(name, room);
  for (unsigned n = 2; !taken_.insert(text::ToLower(base)).second; ++n) {
    std::u16string suffix = text::Format(" (%u)", n);
    base = CutToUtf8Bytes(name, room > suffix.size() ? room - suffix.size() : 0) + suffix;
  }
  return base;
}

CExportParts::CExportParts(CSqlRecoveryTool& tool, const StructTableInfo& table, ExportFileNames* names)
    : tool_(tool), app_(tool.App()), table_(table) {
  ExportFileNames own;
  base_ = (names ? *names : own).Reserve(app_.m_strExportFolder, table_.m_strDisplayName);
  for (const StructColumnInfo& column : table_.m_pColumns) columnNames_.push_back(column.m_strName);
  textCutLogged_.assign(columnNames_.size(), false);
}

CExportParts::~CExportParts() {
  // Never finished (an error on the way out): nothing is left that looks complete.
  if (!finished_) DiscardParts();
}

std::u16string CExportParts::PartPath(const char16_t* extension) const {
  return app_.m_strExportFolder + base_ + text::Format("_%u", tool_.m_nExportPart) + extension;
}

void CExportParts::Fail(const std::u16string& what, const std::u16string& path, const std::u16string& reason) {
  if (failed_) return;
  failed_ = true;
  failure_ = reason;
  tool_.LogLine(what + path + u" (" + failure_ + u")");
}

bool CExportParts::CreatePartFile(const char16_t* extension) {
  std::u16string path = PartPath(extension);
  file_ = platform::OpenOwnStream(text::Utf16ToUtf8(path + kTemporarySuffix), true, kPartFileMode);
  if (!file_) {
    // A part that cannot be created loses the table's rows: the user must know.
    Fail(u"The export part could not be created: ", path, platform::ErrorText(errno));
    return false;
  }
  openPart_ = path;
  struct stat status {};
  ::fstat(fileno(file_), &status);
  parts_.push_back({path, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)});
  return true;
}

void CExportParts::RemoveParts() {
  syncs_.Abandon();
  std::vector<LeftFile> left;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const PartFile& part = parts_[i];
    const std::string own = text::Utf16ToUtf8(part.path);
    const std::string temporary = own + text::Utf16ToUtf8(kTemporarySuffix);
    bool named = i < partsNamed_;
    int error = RemoveFile(named ? own : temporary);
    // Not where it should be: a rename that reported a failure may have been done all the
    // same. The other name is removed only when it is this very part.
    if (error == ENOENT && IsFile(named ? temporary : own, part.device, part.inode)) {
      named = !named;
      error = RemoveFile(named ? own : temporary);
    }
    if (error != 0 && error != ENOENT) left.push_back({i, named, error});
  }
  if (!left.empty()) LogFilesLeft(left);
  filesLeft_ += left.size();
  parts_.clear();
  partsNamed_ = 0;
}

void CExportParts::LogFilesLeft(const std::vector<LeftFile>& left) {
  const std::u16string& folder = app_.m_strExportFolder;
  auto name = [&](const LeftFile& file) {
    return parts_[file.part].path.substr(folder.size()) + (file.named ? u"" : kTemporarySuffix);
  };
  // Runs of consecutive parts under the same kind of name: "first to last".
  std::u16string names;
  size_t runs = 0;
  size_t i = 0;
  for (; i < left.size() && runs < kNamedRuns; ++runs) {
    size_t end = i + 1;
    while (end < left.size() && left[end].part == left[end - 1].part + 1 && left[end].named == left[i].named) ++end;
    names += (runs ? u", " : u"") + name(left[i]);
    if (end - i == 2) names += u", " + name(left[i + 1]);
    if (end - i > 2) names += u" to " + name(left[end - 1]);
    i = end;
  }
  if (i < left.size()) {
    bool named = false, temporary = false;
    for (size_t k = i; k < left.size(); ++k) (left[k].named ? named : temporary) = true;
    std::u16string own = parts_[left[i].part].path.substr(folder.size());
    std::u16string pattern =
        base_ + u"_*" + own.substr(own.rfind(u'.')) + (named && temporary ? u"*" : named ? u"" : kTemporarySuffix);
    names += text::Format(", and %zu more named ", left.size() - i) + pattern;
  }
  std::u16string reasons;
  std::vector<int> seen;
  for (const LeftFile& file : left) {
    if (std::find(seen.begin(), seen.end(), file.error) != seen.end()) continue;
    seen.push_back(file.error);
    reasons += (reasons.empty() ? u"" : u"; ") + SystemErrorText(file.error);
  }
  // A file under a part's own name would pass for a complete part: the line says it is not.
  bool anyNamed = std::any_of(left.begin(), left.end(), [](const LeftFile& file) { return file.named; });
  bool one = left.size() == 1;
  tool_.LogLine(text::Format("%zu ", left.size()) + (anyNamed ? u"" : u"temporary ") +
                (one ? u"file of " : u"files of ") + table_.m_strDisplayName + (one ? u" stays in " : u" stay in ") +
                folder + (anyNamed ? u", though the table was not saved: " : u": ") + names +
                (one ? u" (it could not be removed: " : u" (they could not be removed: ") + reasons + u").");
}

void CExportParts::NoteXlsText(uint32_t column, size_t length) {
  if (length <= kXlsMaxTextUnits || column >= textCutLogged_.size() || textCutLogged_[column]) return;
  textCutLogged_[column] = true;
  tool_.LogLine(u"The XLS parts of " + table_.m_strDisplayName + u" cut the texts of the column " +
                columnNames_[column] + u" longer than 65,535 characters.");
}

void CExportParts::Write(std::string_view bytes) {
  if (!file_ || failed_) return;
  buffer_ += bytes;
  if (buffer_.size() >= kWriteBufferBytes) Flush();
}

void CExportParts::WriteUtf16(std::u16string_view text) {
  if (!file_ || failed_) return;
  text::AppendUtf16Le(text, buffer_);
  if (buffer_.size() >= kWriteBufferBytes) Flush();
}

void CExportParts::Flush() {
  if (!file_ || failed_ || buffer_.empty()) {
    buffer_.clear();
    return;
  }
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size() || std::fflush(file_) != 0) {
    // A full disk ends the table's writing, not the program; the rows are still counted.
    Fail(u"Writing the export part failed: ", openPart_, platform::ErrorText(errno));
  }
  buffer_.clear();
}

void CExportParts::CloseFile() {
  if (!file_) return;
  Flush();
  std::FILE* file = file_;
  file_ = nullptr;
  if (failed_) {
    std::fclose(file);  // the table is not saved: nothing to keep
    return;
  }
  // A part is named complete only once its bytes are on the disk, so that a power loss
  // after the rename never leaves a named part that is empty or cut short. It goes to the
  // disk while the next part is written; CloseLastPart has every part on the disk before
  // it names any.
  syncs_.Add(file, parts_.size() - 1);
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

int CExportParts::CloseLastPart() {
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV: CloseCsvPart(); break;
    case SAVE_FORMAT_HTML: CloseHtmlPart(); break;
    case SAVE_FORMAT_XLS: if (xlsOpen_) SaveXlsPart(); break;
    default: break;
  }
  xlsOpen_ = false;
  // Every part's bytes are on the disk before any part is named.
  size_t failedPart = 0;
  int error = 0;
  if (!failed_ && !syncs_.Finish(failedPart, error)) {
    if (failedPart == platform::PartSyncs::kFinished)
      Fail(u"The export parts could not be synced to the disk: ", app_.m_strExportFolder, SystemErrorText(error));
    else
      Fail(u"Writing the export part failed: ", parts_[failedPart].path, SystemErrorText(error));
  }
  bool renamed = false;
  // A part counts as named only once its rename succeeded: the clean-up looks for the
  // others under their temporary names.
  for (; !failed_ && partsNamed_ < parts_.size(); ++partsNamed_) {
    std::string own = text::Utf16ToUtf8(parts_[partsNamed_].path);
    if (platform::SyncCallsInUse().rename((own + text::Utf16ToUtf8(kTemporarySuffix)).c_str(), own.c_str()) != 0) {
      Fail(u"The export part could not be named: ", parts_[partsNamed_].path, SystemErrorText(errno));
      break;
    }
    renamed = true;
  }
  // The parts' new names reach the disk too, once for the folder. The parts are complete
  // and on the disk whatever happens now: a folder that cannot be synced (one that can be
  // written but not listed) is said, and the table is saved.
  if (!failed_ && renamed && !platform::SyncFolder(platform::FolderOfPath(text::Utf16ToUtf8(parts_.back().path))))
    tool_.LogLine(u"The export folder could not be synced to the disk: " + app_.m_strExportFolder + u" (" +
                  platform::ErrorText(errno) + u"); the parts of " + table_.m_strDisplayName +
                  u" are complete and stay.");
  // A table not saved whole leaves no part behind, neither temporary nor named: a part
  // that is there is complete.
  if (failed_) RemoveParts();
  finished_ = true;
  return failed_ ? 0 : 1;
}

void CExportParts::DiscardParts() {
  // Nothing of it is kept: neither written out nor synced.
  buffer_.clear();
  if (file_) std::fclose(file_);
  file_ = nullptr;
  RemoveParts();
  finished_ = true;
}

bool CExportParts::WriteRow(const RecordPlan& plan, const std::vector<ColumnValue>& values) {
  // A row inside the open CSV or HTML part is made straight in the part's buffer, an XLS
  // row's cells go into the workbook as they are; the first row of a new CSV or HTML part
  // and rows of a part that failed go the long way.
  bool partFull = rowsWritten_ != 0 && rowsWritten_ % EXPORT_ROWS_PER_PART == 0;
  bool streamed = app_.m_nSaveFormat == SAVE_FORMAT_CSV || app_.m_nSaveFormat == SAVE_FORMAT_HTML;
  if (streamed && !partFull && file_ && !failed_) {
    EncodeRow(plan, values, buffer_);
    ++rowsWritten_;
    if (buffer_.size() >= kWriteBufferBytes) Flush();
    return true;
  }
  if (app_.m_nSaveFormat == SAVE_FORMAT_XLS) {
    uint32_t line = StartXlsRow();
    size_t count = std::min(values.size(), plan.columns.size());
    for (size_t i = 0; i < count; ++i) {
      std::u16string_view text = CellText(*plan.columns[i].column, values[i], app_.m_nSaveFormat, cellText_);
      if (text.size() > kXlsMaxTextUnits) NoteXlsText(static_cast<uint32_t>(i), text.size());
      workbook_.SetCell(line, static_cast<uint32_t>(i), text);
    }
    ++rowsWritten_;
    return true;
  }
  encoded_.clear();
  EncodeRow(plan, values, encoded_);
  WriteEncodedRow(encoded_);
  return true;
}

void CExportParts::EncodeRow(const RecordPlan& plan, const std::vector<ColumnValue>& values, std::string& out) const {
  thread_local std::u16string scratch;
  thread_local std::u16string quoted;
  // One view and scratch text per column, so that the views stay valid together.
  thread_local std::vector<std::u16string> scratches;
  thread_local std::vector<std::u16string_view> texts;
  size_t count = std::min(values.size(), plan.columns.size());
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV: {
      // Room for the whole line first (three bytes a UTF-16 unit at most, a doubled quote
      // included), then plain stores; ASCII text, the common case, is copied four
      // characters a step.
      if (scratches.size() < count) scratches.resize(count);
      texts.resize(count);
      size_t start = out.size();
      size_t room = 2;
      for (size_t i = 0; i < count; ++i) {
        texts[i] = CellText(*plan.columns[i].column, values[i], app_.m_nSaveFormat, scratches[i]);
        room += 3 + 3 * texts[i].size();
      }
      out.resize(start + room);
      char* p = out.data() + start;
      for (size_t i = 0; i < count; ++i) {
        std::u16string_view text = texts[i];
        *p++ = '"';
        bool number = values[i].kind == ValueKind::kValue && HasNumberText(plan.columns[i].column->m_nTypeId);
        size_t k = number ? CopyNumberText(text, p) : CopyPlainCsvPrefix(text, p);
        p += k;
        if (k < text.size()) {
          // Past ASCII or at a double quote: the general conversion, then room again.
          out.resize(static_cast<size_t>(p - out.data()));
          AppendCsvText(text.substr(k), out, quoted);
          size_t at = out.size();
          out.resize(at + room);
          p = out.data() + at;
        }
        *p++ = '"';
        *p++ = ',';
      }
      *p++ = '\r';
      *p++ = '\n';
      out.resize(static_cast<size_t>(p - out.data()));
      break;
    }
    case SAVE_FORMAT_HTML:
      text::AppendUtf16Le(u"<tr>", out);
      for (size_t i = 0; i < count; ++i)
        AppendHtmlCell(CellText(*plan.columns[i].column, values[i], app_.m_nSaveFormat, scratch), out);
      text::AppendUtf16Le(u"</tr>", out);
      break;
    case SAVE_FORMAT_XLS:
      for (size_t i = 0; i < count; ++i)
        AppendXlsCell(CellText(*plan.columns[i].column, values[i], app_.m_nSaveFormat, scratch), out);
      break;
    default:
      break;
  }
}

void CExportParts::WriteExportRow(const std::vector<std::u16string>& values) {
  std::string row;
  std::u16string quoted;
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV:
      for (const std::u16string& v : values) AppendCsvField(v, row, quoted);
      row += "\r\n";
      break;
    case SAVE_FORMAT_HTML:
      text::AppendUtf16Le(u"<tr>", row);
      for (const std::u16string& v : values) AppendHtmlCell(v, row);
      text::AppendUtf16Le(u"</tr>", row);
      break;
    case SAVE_FORMAT_XLS:
      for (const std::u16string& v : values) AppendXlsCell(v, row);
      break;
    default:
      break;
  }
  WriteEncodedRow(row);
}

size_t CExportParts::WriteEncodedRows(std::string_view rows, const std::vector<size_t>& rowEnds) {
  if (app_.m_nSaveFormat != SAVE_FORMAT_CSV && app_.m_nSaveFormat != SAVE_FORMAT_HTML)
    return RowOutput::WriteEncodedRows(rows, rowEnds);
  size_t i = 0;
  size_t start = 0;
  while (i < rowEnds.size()) {
    // The first row of a part goes alone (it may open the part); the rest of the part's
    // rows follow in one piece.
    WriteEncodedRow(rows.substr(start, rowEnds[i] - start));
    start = rowEnds[i++];
    size_t room = static_cast<size_t>(EXPORT_ROWS_PER_PART - rowsWritten_ % EXPORT_ROWS_PER_PART);
    if (room == static_cast<size_t>(EXPORT_ROWS_PER_PART)) continue;  // the part is full
    size_t last = std::min(rowEnds.size(), i + room);
    if (last > i) {
      if (file_) Write(rows.substr(start, rowEnds[last - 1] - start));
      rowsWritten_ += static_cast<int64_t>(last - i);
      start = rowEnds[last - 1];
      i = last;
    }
  }
  return rowEnds.size();
}

bool CExportParts::WriteEncodedRow(std::string_view row) {
  bool newPart = rowsWritten_ != 0 && rowsWritten_ % EXPORT_ROWS_PER_PART == 0;
  switch (app_.m_nSaveFormat) {
    case SAVE_FORMAT_CSV: {
      if (!file_) break;
      if (newPart) {
        CloseCsvPart();
        ++tool_.m_nExportPart;
        if (!OpenCsvPart()) break;
      }
      Write(row);
      break;
    }
    case SAVE_FORMAT_HTML: {
      if (!file_) break;
      if (newPart) {
        CloseHtmlPart();
        ++tool_.m_nExportPart;
        if (!OpenHtmlPart()) break;
      }
      Write(row);
      break;
    }
    case SAVE_FORMAT_XLS: {
      uint32_t line = StartXlsRow();
      uint32_t column = 0;
      for (size_t at = 0; at + 4 <= row.size(); ++column) {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(row[at + i])) << (8 * i);
        at += 4;
        n = static_cast<uint32_t>(std::min<size_t>(n, (row.size() - at) / 2));
        cellText_.resize(n);
        for (uint32_t k = 0; k < n; ++k)
          cellText_[k] = static_cast<char16_t>(static_cast<uint8_t>(row[at + 2 * k]) |
                                               (static_cast<uint8_t>(row[at + 2 * k + 1]) << 8));
        at += 2 * static_cast<size_t>(n);
        if (n > kXlsMaxTextUnits) NoteXlsText(column, n);
        workbook_.SetCell(line, column, cellText_);
      }
      break;
    }
    default:
      break;
  }
  ++rowsWritten_;
  return true;
}

uint32_t CExportParts::StartXlsRow() {
  if (rowsWritten_ != 0 && rowsWritten_ % EXPORT_ROWS_PER_PART == 0) {
    SaveXlsPart();
    ++tool_.m_nExportPart;
    OpenXlsPart();
  }
  return static_cast<uint32_t>(rowsWritten_ % EXPORT_ROWS_PER_PART) + 1;
}

int CExportParts::OpenCsvPart() {
  CloseFile();
  if (failed_ || !CreatePartFile(u".csv")) return 0;
  // UTF-8 with a byte-order mark: every character of the database survives, and
  // spreadsheet programs recognise the encoding. The column names are quoted as the
  // values are: a name may hold a comma, a quote or a line break.
  std::string header = "\xEF\xBB\xBF";
  std::u16string scratch;
  for (const StructColumnInfo& column : table_.m_pColumns) AppendCsvField(column.m_strName, header, scratch);
  Write(header + "\r\n");
  return 1;
}

void CExportParts::CloseCsvPart() { CloseFile(); }

int CExportParts::OpenHtmlPart() {
  CloseFile();
  if (failed_ || !CreatePartFile(u".html")) return 0;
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
  CloseFile();
}

int CExportParts::OpenXlsPart() {
  workbook_.Reset();
  uint32_t index = 0;
  std::u16string leftOut;
  for (const StructColumnInfo& column : table_.m_pColumns) {
    workbook_.AddColumnInfo(static_cast<uint16_t>(std::min<uint32_t>(index, 0xFFFF)), kXlsColumnWidth);
    if (!workbook_.SetCell(0, index, column.m_strName, true)) leftOut += (leftOut.empty() ? u"" : u", ") + column.m_strName;
    ++index;
  }
  // Said once per table, with the first part.
  if (!leftOut.empty() && tool_.m_nExportPart == 0)
    tool_.LogLine(u"The XLS parts of " + table_.m_strDisplayName +
                  u" hold 256 columns; these columns are left out: " + leftOut);
  xlsOpen_ = true;
  return 1;
}

void CExportParts::SaveXlsPart() {
  // The part is written whole, then goes the way of the CSV and HTML parts; a part that
  // cannot be written fails the table.
  if (failed_ || !CreatePartFile(u".xls")) return;
  std::vector<uint8_t> bytes = platform::CompoundFileWithStream(u"Workbook", workbook_.WorkbookStream());
  Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  CloseFile();
}
