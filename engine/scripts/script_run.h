// The frame that every object script writer shares: the file of refused statements, the
// sending of a statement with the rule of what a refusal keeps, the preview exchange
// through m_strScriptObject, the record counter, progress and the stop request; and the
// readers of the object-value and type pages that several writers walk themselves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/recovery_tool.h"

namespace scripts {

// How a refused statement is written into its file.
enum class RecordForm {
  kGo,             // the statement, then "\r\ngo\r\n\r\n"
  kLineBreakRuns,  // "\n\r\n\r\n\r\n\r", the statement, the same run again
};

// A text file of refused statements of one kind: UTF-16LE, starting with the byte-order mark
// FF FE, so that batch tools read it as UTF-16LE, as the check of its lines does. The
// program writes it and never reads it back. It lies in the output folder, which others may
// write to: opened as our other files there are (platform/own_file.h), owner-only.
class FailedStatementFile {
 public:
  // Creates the file anew (an existing one of ours is emptied), holding only the byte-order
  // mark. When it cannot be created, or the name is a link or someone else's file, refusals
  // are not kept and nothing is reported.
  void Create(const std::u16string& folder, std::u16string_view name, RecordForm form = RecordForm::kGo);
  // Writes the statement as it stands, unless it holds a line that batch tools read as GO
  // or as a command: then as comments only, under kKeptAsCommentsMark and the reason.
  void Keep(const std::u16string& statement);
  bool IsOpen() const { return out_ != nullptr; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> out_;
  RecordForm form_ = RecordForm::kGo;
};

// Which refusals a statement keeps in its file.
enum class Keep {
  kUnlessExisting,  // all but those whose error says the object already exists
  kAlways,
  kNever,
};

// The server's text says the object is there already.
bool SaysAlreadyExists(const std::u16string& errorText);

// One call of a writer: the file (created in SCRIPT_MODE_SAVE and closed with the run),
// the counter and the progress messages.
class ScriptRun {
 public:
  ScriptRun(CSqlRecoveryTool& tool, ScriptMode mode, std::u16string_view fileName,
            RecordForm form = RecordForm::kGo);

  bool Preview() const { return mode_ == SCRIPT_MODE_PREVIEW; }
  bool Saving() const { return mode_ == SCRIPT_MODE_SAVE; }
  const std::u16string& Selected() const { return tool_.App().m_strScriptObject; }

  // Sets the counter to 0 and, when `progress`, starts the progress with `total` steps.
  void Start(int64_t total, bool progress = true);
  // Sends a statement (an empty one is not sent); a refusal is kept as `keep` says and
  // never stops the writer.
  void Send(const std::u16string& statement, Keep keep = Keep::kUnlessExisting);
  void Count() { ++tool_.App().m_nRecordCount; }
  void Step() {
    if (progress_) tool_.ProgressStep();
  }
  // Count and step after one object; with `testStop`, true when a stop was requested
  // (the end of the task is posted, the file closes with the run).
  bool Next(bool testStop);
  bool StopRequested() { return tool_.StopRequested(); }
  // The preview found its object: its script goes to the script pane (ShowInPane).
  void Show(const std::u16string& script);
  // A stored definition that the check keeps from the server (what is wrong with it is
  // `reason`): logged with `what`, which names it, and kept in the file with the reason,
  // as comments only.
  void NotSent(const std::u16string& what, const std::u16string& reason, const std::u16string& stored);
  // A statement that passed the check but is not sent (its table was not created by this
  // save): logged with `what` and kept in the file as it stands, under the reason.
  void NotSentStatement(const std::u16string& what, const std::u16string& reason, const std::u16string& statement);
  // The same, for a statement whose reason was logged already.
  void KeepNotSent(const std::u16string& reason, const std::u16string& statement);
  void End();

 private:
  CSqlRecoveryTool& tool_;
  ScriptMode mode_;
  bool progress_ = true;
  FailedStatementFile file_;
};

// The script pane's gate: every text a preview leaves for the pane is set here, checked as
// the files of statements are (KeptForBatchTools), so that a line that batch tools read as
// GO or as a command shows only as a comment, under kKeptAsCommentsMark and the reason.
void ShowInPane(AppState& app, std::u16string_view script);

// The preview rule of objects that the tree names with their schema: the node's text
// holds the name, and the qualified name (schema, ".", name) holds the node's text; both
// tests are case-sensitive. Nothing matches an empty node text.
bool SelectedByQualifiedName(std::u16string_view selected, std::u16string_view name, std::u16string_view qualified);
// The preview rule of objects the tree names alone: equal without regard to case.
bool SelectedByName(std::u16string_view selected, std::u16string_view name);

// The module-text pieces of `objectId` joined in piece order, exactly as stored.
std::u16string JoinModuleText(const RecordList<StructModuleText>& pieces, uint32_t objectId);

// Definition text bytes: 8-bit text in `codePage` when the second byte is not zero, else
// UTF-16LE; both up to their first zero.
std::u16string DecodeDefinitionBytes(const std::vector<uint8_t>& bytes, unsigned codePage);

// The fields of an object-value row that the page-reading writers use.
struct ObjectValueRow {
  // Row offsets of the two layouts.
  static constexpr size_t kObjectId2005 = 5;
  static constexpr size_t kSubId2005 = 9;
  static constexpr size_t kTextEnd2005 = 24;
  static constexpr size_t kTextStart2005 = 32;
  static constexpr size_t kObjectId2000 = 4;
  static constexpr size_t kNumber2000 = 8;
  static constexpr size_t kTextEnd2000 = 19;
  static constexpr size_t kTextStart2000 = 21;

  static uint32_t ObjectId(const CatalogueRow& row, bool layout2005) {
    return row.U32(layout2005 ? kObjectId2005 : kObjectId2000);
  }
  // The bytes from `start` to the end offset kept at `endAt`; the length is taken in 16
  // bits as stored and clipped to the page.
  static std::vector<uint8_t> Bytes(const Page& page, const CatalogueRow& row, size_t endAt, size_t start);
  // The definition text kept in the row.
  static std::u16string Text(const Page& page, const CatalogueRow& row, bool layout2005, unsigned codePage);
};

// Walks a page list in list order. `visit` sees each page that could be read and returns
// false to end the walk there (a preview found its object). A page that cannot be read
// only steps the progress. After each page read, a stop request ends the walk (the end
// of the task is posted), else the progress steps.
enum class WalkEnd { kCompleted, kEnded, kStopped };
WalkEnd WalkPages(CSqlRecoveryTool& tool, const std::vector<StructFilePages>& pages, bool progress,
                  const std::function<bool(const Page&)>& visit);

// The code page of 8-bit definition texts: the database's collation's.
unsigned DefinitionCodePage(CSqlRecoveryTool& tool);

}  // namespace scripts

namespace scripts {

// The first record of a list with this object id, or null.
template <class List>
auto FindObject(List& list, uint32_t objectId) -> decltype(&*list.begin()) {
  for (auto& object : list)
    if (object.m_nObjectId == objectId) return &object;
  return nullptr;
}

// A table's name with its parts in brackets, for a table recorded by its display name
// (schema.table on the 2005-and-later format, the bare name on the 7.0/2000 format): the
// catalogue's own bracketed name when the table is known, else the display name cut
// after `schema` (or at its first dot) and bracketed.
std::u16string BracketedTableName(const CSqlRecoveryTool& tool, const std::u16string& displayName,
                                  const std::u16string& schema = {});

// The table a saved binding or default goes onto: the name under which this save created
// it (a live database may have made it "_$$dup1"), or none when this save did not create
// it, so that a namesake already on the server is never altered. A table the catalogue
// does not know keeps its bracketed display name.
std::optional<std::u16string> SavedTableName(const CSqlRecoveryTool& tool, const std::u16string& displayName,
                                             const std::u16string& schema = {});

// Why a statement onto a table was not sent.
inline constexpr const char16_t* kTableNotCreated = u"the table was not created by this save";
// Whether the save's worker of the table of `displayName` ended without a final report.
bool LeftUnfinished(const CSqlRecoveryTool& tool, const std::u16string& displayName);
// Why nothing goes onto the table of `displayName`, as said after "the table NAME ": "was
// not created by this save", or that its worker left it unfinished.
std::u16string TableNotCreatedClause(const CSqlRecoveryTool& tool, const std::u16string& displayName);
// The same as a reason: "the table was not created by this save" and the like.
inline std::u16string TableNotCreatedReason(const CSqlRecoveryTool& tool, const std::u16string& displayName) {
  return u"the table " + TableNotCreatedClause(tool, displayName);
}

// SavedTableName for a default or rule bound to a column; a table this save did not
// create is logged with the object and the column, and the binding is not sent.
std::optional<std::u16string> SavedBindingTable(CSqlRecoveryTool& tool, const std::u16string& objectName,
                                                const std::u16string& displayName, const std::u16string& column,
                                                const std::u16string& schema = {});

}  // namespace scripts
