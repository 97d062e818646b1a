#include "engine/scripts/script_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "engine/scripts/definition_check.h"
#include "engine/server/table_names.h"
#include "engine/values/collations.h"
#include "engine/values/quoting.h"
#include "platform/own_file.h"
#include "platform/text.h"

namespace scripts {

namespace {

constexpr char16_t kGoTrailer[] = u"\r\ngo\r\n\r\n";
// Written as characters like the rest: as single bytes, which a reader of the file's
// UTF-16LE takes for letters, the runs would glue the records' lines together.
constexpr char16_t kLineBreakRun[] = u"\n\r\n\r\n\r\n\r";
constexpr char kByteOrderMark[2] = {'\xFF', '\xFE'};

void WriteUtf16(std::FILE* out, std::u16string_view s) {
  std::string bytes;
  text::AppendUtf16Le(s, bytes);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
}

constexpr unsigned kOwnerOnly = 0600;

}  // namespace

void FailedStatementFile::Create(const std::u16string& folder, std::u16string_view name, RecordForm form) {
  form_ = form;
  out_.reset();
  // No output folder (a worker keeps no side files): refusals are not kept, and no file
  // lands in whatever the current folder is.
  if (folder.empty()) return;
  std::filesystem::path path = std::filesystem::path(text::Utf16ToUtf8(folder)) / text::Utf16ToUtf8(name);
  out_.reset(platform::OpenOwnStream(path.string(), true, kOwnerOnly));
  if (!out_) return;
  // One of ours left by an earlier save keeps its old mode otherwise.
  fchmod(fileno(out_.get()), kOwnerOnly);
  // sqlcmd and go-sqlcmd read a file without a byte-order mark as single bytes or UTF-8,
  // where the bytes of one UTF-16 character can be a line break and a command after it: with
  // the mark they read the characters the check read.
  std::fwrite(kByteOrderMark, 1, sizeof kByteOrderMark, out_.get());
  std::fflush(out_.get());
}

void FailedStatementFile::Keep(const std::u16string& statement) {
  if (!out_) return;
  // A value from the file (a literal, a name) may hold a line that a batch tool running
  // this file takes for its own: such a statement goes in as comments only.
  const std::u16string kept = KeptForBatchTools(statement);
  if (form_ == RecordForm::kGo) {
    WriteUtf16(out_.get(), kept);
    WriteUtf16(out_.get(), kGoTrailer);
  } else {
    WriteUtf16(out_.get(), kLineBreakRun);
    WriteUtf16(out_.get(), kept);
    WriteUtf16(out_.get(), kLineBreakRun);
  }
  std::fflush(out_.get());
}

bool SaysAlreadyExists(const std::u16string& errorText) {
  return errorText.find(u"There is already an object named") != std::u16string::npos ||
         errorText.find(u"already exists") != std::u16string::npos;
}

ScriptRun::ScriptRun(CSqlRecoveryTool& tool, ScriptMode mode, std::u16string_view fileName, RecordForm form)
    : tool_(tool), mode_(mode) {
  if (mode_ == SCRIPT_MODE_SAVE && !fileName.empty()) file_.Create(tool_.m_strOutputFolder, fileName, form);
}

void ScriptRun::Start(int64_t total, bool progress) {
  progress_ = progress;
  tool_.App().m_nRecordCount = 0;
  if (progress_) tool_.ProgressStart(total);
}

void ScriptRun::Send(const std::u16string& statement, Keep keep) {
  if (statement.empty()) return;
  std::u16string errorText;
  if (tool_.SendStatement(statement, &errorText)) return;
  // The error text only decides what is kept; it is neither logged nor shown.
  if (keep == Keep::kAlways || (keep == Keep::kUnlessExisting && !SaysAlreadyExists(errorText)))
    file_.Keep(statement);
}

bool ScriptRun::Next(bool testStop) {
  Count();
  Step();
  return testStop && StopRequested();
}

void ShowInPane(AppState& app, std::u16string_view script) { app.m_strScriptObject = KeptForBatchTools(script); }

void ScriptRun::Show(const std::u16string& script) {
  ShowInPane(tool_.App(), script);
  End();
}

void ScriptRun::NotSent(const std::u16string& what, const std::u16string& reason, const std::u16string& stored) {
  tool_.LogLine(what + u" not sent: " + reason + u".");
  file_.Keep(NotSentScript(reason, stored));
}

void ScriptRun::NotSentStatement(const std::u16string& what, const std::u16string& reason,
                                 const std::u16string& statement) {
  tool_.LogLine(what + u" not sent: " + reason + u".");
  KeepNotSent(reason, statement);
}

void ScriptRun::KeepNotSent(const std::u16string& reason, const std::u16string& statement) {
  file_.Keep(scripts::NotSentStatement(reason, statement));
}

void ScriptRun::End() {
  if (progress_) tool_.ProgressEnd();
}

bool SelectedByQualifiedName(std::u16string_view selected, std::u16string_view name, std::u16string_view qualified) {
  if (selected.empty()) return false;
  return selected.find(name) != std::u16string_view::npos && qualified.find(selected) != std::u16string_view::npos;
}

bool SelectedByName(std::u16string_view selected, std::u16string_view name) {
  return !selected.empty() && text::EqualsNoCase(selected, name);
}

std::u16string JoinModuleText(const RecordList<StructModuleText>& pieces, uint32_t objectId) {
  std::vector<const StructModuleText*> found;
  for (const StructModuleText& piece : pieces)
    if (piece.m_nObjectId == objectId) found.push_back(&piece);
  // An exchange sort by piece number, as the pieces were always ordered: equal numbers do
  // not keep their list order.
  for (size_t i = 0; i + 1 < found.size(); ++i)
    for (size_t j = i + 1; j < found.size(); ++j)
      if (found[i]->m_nPiece > found[j]->m_nPiece) std::swap(found[i], found[j]);
  std::u16string joined;
  for (const StructModuleText* piece : found) joined += piece->m_strText;
  return joined;
}

std::u16string DecodeDefinitionBytes(const std::vector<uint8_t>& bytes, unsigned codePage) {
  if (bytes.size() >= 2 && bytes[1] != 0) return text::DecodeCodePageUntilZero(codePage, bytes.data(), bytes.size());
  return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
}

std::vector<uint8_t> ObjectValueRow::Bytes(const Page& page, const CatalogueRow& row, size_t endAt, size_t start) {
  uint16_t length = static_cast<uint16_t>(row.U16(endAt) - start);
  return page.Bytes(row.Offset() + start, length);
}

std::u16string ObjectValueRow::Text(const Page& page, const CatalogueRow& row, bool layout2005, unsigned codePage) {
  std::vector<uint8_t> bytes = layout2005 ? Bytes(page, row, kTextEnd2005, kTextStart2005)
                                          : Bytes(page, row, kTextEnd2000, kTextStart2000);
  return DecodeDefinitionBytes(bytes, codePage);
}

WalkEnd WalkPages(CSqlRecoveryTool& tool, const std::vector<StructFilePages>& pages, bool progress,
                  const std::function<bool(const Page&)>& visit) {
  Page page;
  for (const StructFilePages& entry : pages) {
    if (!tool.ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) {
      if (progress) tool.ProgressStep();
      continue;
    }
    if (!visit(page)) return WalkEnd::kEnded;
    if (tool.StopRequested()) return WalkEnd::kStopped;
    if (progress) tool.ProgressStep();
  }
  return WalkEnd::kCompleted;
}

unsigned DefinitionCodePage(CSqlRecoveryTool& tool) { return CollationCodePage(tool.DatabaseCollationId()); }

}  // namespace scripts

namespace scripts {

std::u16string BracketedTableName(const CSqlRecoveryTool& tool, const std::u16string& displayName,
                                  const std::u16string& schema) {
  for (const StructTableInfo& table : tool.m_pTables)
    if (table.m_strDisplayName == displayName && !table.m_strName.empty()) return table.m_strName;
  if (!schema.empty() && displayName.size() > schema.size() && displayName.compare(0, schema.size(), schema) == 0 &&
      displayName[schema.size()] == u'.')
    return QuoteTableName(schema, displayName.substr(schema.size() + 1));
  size_t dot = displayName.find(u'.');
  if (dot == std::u16string::npos) return QuoteName(displayName);
  return QuoteTableName(displayName.substr(0, dot), displayName.substr(dot + 1));
}

std::optional<std::u16string> SavedTableName(const CSqlRecoveryTool& tool, const std::u16string& displayName,
                                             const std::u16string& schema) {
  for (const StructTableInfo& table : tool.m_pTables)
    if (table.m_strDisplayName == displayName && !table.m_strName.empty()) return tool.CreatedTableName(table);
  return BracketedTableName(tool, displayName, schema);
}

bool LeftUnfinished(const CSqlRecoveryTool& tool, const std::u16string& displayName) {
  auto at = tool.m_mapCreatedTables.find(displayName);
  return at != tool.m_mapCreatedTables.end() && at->second == kUnfinishedTableMark;
}

std::u16string TableNotCreatedClause(const CSqlRecoveryTool& tool, const std::u16string& displayName) {
  // Such a table may well exist, with part of its rows: it is not said to be missing.
  if (LeftUnfinished(tool, displayName)) return u"was left unfinished: its worker ended without a final report";
  return u"was not created by this save";
}

std::optional<std::u16string> SavedBindingTable(CSqlRecoveryTool& tool, const std::u16string& objectName,
                                                const std::u16string& displayName, const std::u16string& column,
                                                const std::u16string& schema) {
  std::optional<std::u16string> table = SavedTableName(tool, displayName, schema);
  if (!table)
    tool.LogLine(objectName + u" of " + displayName + u"." + column + u" not sent: " +
                 TableNotCreatedReason(tool, displayName) + u".");
  return table;
}

}  // namespace scripts
