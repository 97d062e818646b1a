// Check constraints: each becomes an ALTER TABLE that adds it to its table, with its text
// read from the object-value pages. Outside a preview the statements are collected into
// their tables, which keep them for the save; nothing is sent here.
#include "engine/scripts/definition_check.h"
#include "engine/scripts/lost_texts.h"
#include "engine/scripts/script_run.h"
#include "engine/values/quoting.h"
#include "platform/text.h"

namespace {

// The text's end offset: off the row when its top four bits are 1000, the rest then
// ending the in-row root of the value's links.
constexpr uint16_t kOffRowMask = 0xF000;
constexpr uint16_t kOffRowFlag = 0x8000;
constexpr uint16_t kRootEndMask = 0x0FFF;
constexpr size_t kRootKind = 32;
constexpr uint8_t kRootKindLinks = 4;
constexpr size_t kRootHead = 16;  // the root holds links only past its first 16 bytes
constexpr size_t kFirstLink = 48;
constexpr size_t kLinkStride = 12;
constexpr size_t kLinkBytes = 8;
constexpr size_t kShortestText = 4;

enum class TextForm { kUtf16InRow, kAnsiInRow, kOffRow, kFormat2000 };

struct ConstraintText {
  bool found = false;  // false: the row gives no statement
  TextForm form = TextForm::kFormat2000;
  std::u16string text;
};

bool AnyOf(uint8_t status, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values)
    if (status == v) return true;
  return false;
}

}  // namespace

void CSqlRecoveryTool::BuildCheckConstraintScripts() {
  m_app.m_bScriptPreview = m_app.m_strScriptObject.empty() ? 0 : 1;
  bool preview = m_app.m_bScriptPreview != 0;
  bool layout2005 = m_app.m_bVersion2005 != 0;
  bool withCheckBy2005 = m_app.m_bVersion2005 || m_app.m_bVersion2008;
  unsigned codePage = scripts::DefinitionCodePage(*this);

  ProgressStart(static_cast<int64_t>(m_arrObjectValuePages.size()));
  m_app.m_nRecordCount = 0;
  if (m_arrObjectValuePages.empty()) {
    ProgressEnd();
    return;
  }

  auto readText = [&](const Page& page, const CatalogueRow& row) {
    ConstraintText out;
    if (!layout2005) {
      std::vector<uint8_t> bytes =
          scripts::ObjectValueRow::Bytes(page, row, scripts::ObjectValueRow::kTextEnd2000, scripts::ObjectValueRow::kTextStart2000);
      if (bytes.size() < kShortestText) return out;
      out.found = true;
      out.text = scripts::DecodeDefinitionBytes(bytes, codePage);
      return out;
    }
    uint16_t end = row.U16(scripts::ObjectValueRow::kTextEnd2005);
    if ((end & kOffRowMask) == kOffRowFlag) {
      // A large value always gives a statement, also with an empty text.
      out.found = true;
      out.form = TextForm::kOffRow;
      size_t rootEnd = end & kRootEndMask;
      if (rootEnd > scripts::ObjectValueRow::kTextStart2005 + kRootHead && row.U8(kRootKind) == kRootKindLinks) {
        for (size_t at = kFirstLink; at + kLinkBytes <= rootEnd; at += kLinkStride) {
          uint32_t pageNumber = row.U32(at);
          uint16_t fileId = row.U16(at + 4);
          uint16_t slot = row.U16(at + 6);
          m_nLobReadMode = 0;
          out.text += ReadLobText(static_cast<int64_t>(pageNumber) * static_cast<int64_t>(kPageSize), slot, fileId, 0, 0);
        }
      }
      return out;
    }
    std::vector<uint8_t> bytes = scripts::ObjectValueRow::Bytes(page, row, scripts::ObjectValueRow::kTextEnd2005,
                                                                scripts::ObjectValueRow::kTextStart2005);
    if (bytes.size() < kShortestText) return out;
    out.found = true;
    if (bytes[1] == 0 && bytes[3] == 0) {
      out.form = TextForm::kUtf16InRow;
      out.text = text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
    } else {
      out.form = TextForm::kAnsiInRow;
      out.text = text::DecodeCodePageUntilZero(codePage, bytes.data(), bytes.size());
    }
    return out;
  };

  auto statementOf = [&](const structCheckCons& check, const StructTableInfo& table, const ConstraintText& body) {
    uint8_t status = check.m_byStatus;
    bool noCheck = withCheckBy2005 ? AnyOf(status, {4, 5, 6, 7}) : status == 8;
    bool notForReplication = layout2005 ? AnyOf(status, {6, 7, 12, 13}) : AnyOf(status, {7, 12, 13});
    bool disable = layout2005 ? AnyOf(status, {5, 7, 9, 13}) : AnyOf(status, {7, 9, 13});
    // The 7.0/2000 catalogue's bracketed name is [table]; the 2005-and-later one
    // [schema].[table].
    std::u16string name = QuoteName(check.m_strName);
    std::u16string s = u"ALTER TABLE " + table.m_strName +
                       (noCheck ? u" WITH NOCHECK ADD CONSTRAINT " : u" WITH CHECK ADD CONSTRAINT ") + name + u" CHECK ";
    if (body.form == TextForm::kAnsiInRow) {
      if (notForReplication) s += u"NOT FOR REPLICATION ";
      s += u"(" + body.text + u") ";
    } else {
      if (notForReplication) s += u"NOT for replication ";
      s += body.form == TextForm::kOffRow ? u"(" + body.text + u") " : u"( " + body.text + u" )";
    }
    // A disabled constraint is added, then disabled again.
    if (disable) {
      if (!layout2005)
        s += u"ALTER TABLE " + table.m_strName + u" NOCHECK CONSTRAINT " + name + u" ";
      else
        s += u"ALTER TABLE  " + table.m_strName + u" NOCHECK CONSTRAINT " + name + u" ";
    }
    return s;
  };

  // The collecting pass gathers every statement afresh: run again, it must not repeat them.
  if (!preview)
    for (StructTableInfo& table : m_pTables) table.m_arrCheckStatements.clear();
  Page page;
  for (const StructFilePages& entry : m_arrObjectValuePages) {
    if (!ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) {
      ProgressStep();
      continue;
    }
    if (!m_pTables.empty()) {
      std::vector<uint16_t> slots = page.SlotOffsets();
      for (const structCheckCons& check : m_arrCheckCons) {
        for (uint16_t offset : slots) {
          CatalogueRow row(page, offset);
          if (row.IsGhost()) continue;
          StructTableInfo* table = nullptr;
          if (scripts::ObjectValueRow::ObjectId(row, layout2005) == check.m_nObjectId)
            table = scripts::FindObject(m_pTables, check.m_nTableId);
          ConstraintText body;
          if (table) body = readText(page, row);
          if (body.found) {
            std::u16string statement = statementOf(check, *table, body);
            // A text the catalogue's reading found cut or lost in part is not collected.
            const std::u16string lost =
                scripts::LostTextReason(m_app, scripts::DefinitionSubject(table->m_strSchema, check.m_strName));
            if (preview && text::EqualsNoCase(check.m_strName, m_app.m_strScriptObject)) {
              // A text the save would not send is shown as stored, marked so.
              std::u16string problem = lost.empty() ? scripts::CheckStatementProblem(statement, table->m_strName) : lost;
              scripts::ShowInPane(m_app, problem.empty() ? statement : scripts::NotSentScript(problem, statement));
              ProgressEnd();
              return;
            }
            if (!preview && lost.empty()) table->m_arrCheckStatements.push_back(statement);
          }
          ++m_app.m_nRecordCount;
        }
      }
    }
    if (StopRequested()) return;
    ProgressStep();
  }
  ProgressEnd();
}
