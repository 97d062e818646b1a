/*
 * Finds the views, procedures, functions, triggers, check constraints, defaults and rules whose
 * definition text is missing, incomplete or cut short, and logs and records each loss. The
 * constructor takes the definitions from the tool's lists, so those must be filled before it runs.
 * Row is then given the rows of the table that holds the texts and notes in met_ what it finds for
 * each object. SayLosses comes last, because a definition without an entry in met_ counts as lost.
 * Where no row shows the page at fault, LostPages collects the candidates and PageOf picks one by
 * key range.
 */
#include "engine/scan/lost_definitions.h"

#include <algorithm>

#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/iam_page.h"
#include "engine/scripts/lost_texts.h"
#include "platform/text.h"

namespace {

constexpr int64_t kPage = static_cast<int64_t>(kPageSize);
// The tables of the definitions' texts: object 60 of the 2005-and-later layout, the
// comment table (6) of the 7.0/2000 layout.
constexpr uint32_t kValueObject2005 = 60;
constexpr uint32_t kValueObject2000 = 6;
constexpr uint32_t kDefinitionClass = 1;
// A text kept off the row: its in-row root is of this kind, its links from byte 16.
constexpr uint8_t kInlineRootKind = 4;
constexpr size_t kInlineRootHead = 16;
constexpr size_t kEncodingMarker = 2;
constexpr uint8_t kSingleByteMarker = 2;
constexpr uint8_t kUtf16Marker = 0;
constexpr uint8_t kTextMixPage = 3;
constexpr uint8_t kTextTreePage = 4;

// Whether the text ends at a NUL character with more text after it: the readers stop at
// the first NUL, and what follows would be lost without a word.
bool CutAtNul(const std::vector<uint8_t>& bytes, bool singleByte) {
  // Zeros that merely pad the end are no cut: "AB" followed by two NULs gives false, while "AB", a
  // NUL and "C" gives true.
  if (singleByte) {
    auto nul = std::find(bytes.begin(), bytes.end(), 0);
    return nul != bytes.end() && std::any_of(nul, bytes.end(), [](uint8_t b) { return b != 0; });
  }
  // Steps by whole UTF-16 units, so a zero byte that is half of a character does not count: 41 00
  // 00 42 holds no NUL. An odd last byte is never taken for a unit.
  size_t i = 0;
  while (i + 1 < bytes.size() && (bytes[i] != 0 || bytes[i + 1] != 0)) i += 2;
  return i + 1 < bytes.size() && std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                                             [](uint8_t b) { return b != 0; });
}

}  // namespace

DefinitionTexts::DefinitionTexts(CSqlRecoveryTool& tool) : tool_(tool), layout2005_(tool.App().m_bVersion2005 != 0) {
  auto add = [this](uint32_t objectId, const std::u16string& kind, const std::u16string& subject,
                    const std::u16string& of) {
    // The long form with kind and table is for the log line, the bare subject for the loss record.
    // ids_ lets Row turn away rows of other objects quickly.
    definitions_.push_back({objectId, kind + u" " + subject + of, subject});
    ids_.insert(objectId);
  };
  // Gives an empty text when no table of kind 0 has the id, and the log line then simply leaves
  // the table out.
  auto tableOf = [&tool](uint32_t tableId) -> std::u16string {
    for (const StructTableInfo& table : tool.m_pTables)
      if (table.m_nObjectId == tableId && table.m_byKind == 0) return u" of table " + table.m_strDisplayName;
    return u"";
  };
  auto schemaOf = [&tool](uint32_t tableId) -> std::u16string {
    for (const StructTableInfo& table : tool.m_pTables)
      if (table.m_nObjectId == tableId && table.m_byKind == 0) return table.m_strSchema;
    return u"";
  };
  using scripts::DefinitionSubject;
  for (const StructViewInfo& v : tool.m_pViews)
    add(v.m_nObjectId, u"View", DefinitionSubject(v.m_strSchema, v.m_strName), u"");
  for (const StructNamedObject& p : tool.m_pProcedures)
    add(p.m_nObjectId, u"Stored procedure", DefinitionSubject(p.m_strSchema, p.m_strName), u"");
  for (const StructNamedObject& f : tool.m_pFunctions)
    add(f.m_nObjectId, u"User defined function", DefinitionSubject(f.m_strSchema, f.m_strName), u"");
  for (const StructTriggerInfo& t : tool.m_pTriggers)
    add(t.m_nObjectId, u"Trigger", DefinitionSubject(t.m_strSchema, t.m_strName), tableOf(t.m_nParentId));
  // The schema is looked up through the constraint's table.
  for (const structCheckCons& c : tool.m_arrCheckCons)
    add(c.m_nObjectId, u"Check constraint", DefinitionSubject(schemaOf(c.m_nTableId), c.m_strName),
        tableOf(c.m_nTableId));
  for (const StructDefaultInfo& d : tool.m_pDefaults)
    add(d.m_nObjectId, u"Default", DefinitionSubject(d.m_strSchema, d.m_strName),
        d.m_nParentId != 0 ? tableOf(d.m_nParentId) : u"");
  for (const StructRuleInfo& r : tool.m_pRules) add(r.m_nObjectId, u"Rule", r.m_strName, u"");
}

// Class and object id come first because keys are compared field by field and PageOf compares just
// these two. The 7.0/2000 rows have no class, so 0 stands in, and their last field is the piece
// number that Row collects.
DefinitionTexts::Key DefinitionTexts::KeyOf(const CatalogueRow& row) const {
  if (layout2005_) return {row.U8(4), row.U32(5), row.U32(9), row.U32(13)};
  return {0, row.U32(4), row.U16(8), row.U16(10)};
}

void DefinitionTexts::Row(const Page& page, const CatalogueRow& row) {
  // Other classes of rows share the objects' ids (a trigger's events): only a definition's
  // own row holds its text.
  if (layout2005_ && row.U8(4) != kDefinitionClass) return;
  const Key key = KeyOf(row);
  const uint32_t objectId = std::get<1>(key);
  if (!ids_.count(objectId)) return;
  // Creates the entry even if the text turns out to be missing, which separates an object whose
  // row was met without text from one with no row at all.
  Met& met = met_[objectId];
  if (!layout2005_) met.pieces.insert(std::get<3>(key));
  // CheckText stands first in the condition so that it runs for every row: cuts and missing parts
  // in later rows are still noted after a textless one. Only the first textless page is kept.
  if (!CheckText(page, row, met) && !met.textless) {
    met.textless = true;
    met.textlessAt = {page.FileId(), page.Offset() / kPage};
  }
}

// False means that the row holds no text. A text that is only partly readable returns true and is
// marked in `met`.
bool DefinitionTexts::CheckText(const Page& page, const CatalogueRow& row, Met& met) {
  std::vector<uint8_t> bytes;
  bool singleByte = false;
  if (layout2005_) {
    if (row.VariableCount() < 2) return false;
    std::vector<uint8_t> value = row.VariableBytes(0);
    // -1 when the value is too short to hold a marker; it equals neither known marker, so an
    // in-row text is then judged by its bytes.
    int marker = value.size() > kEncodingMarker ? value[kEncodingMarker] : -1;
    bytes = row.VariableBytes(1);
    if (row.IsComplex(1)) {
      if (bytes.empty() || bytes[0] != kInlineRootKind) return false;
      std::vector<LobLink> links = OffRowPointerWalk(bytes.data(), bytes.size(), kInlineRootHead);
      // A part on a page that cannot be read: the text is lost in part.
      Page part;
      // The linked pages are checked before the text is joined, since a joined text would not show
      // which part is missing. An unreadable page gets type 0 and fails the test. The first bad
      // link ends the check, without a search for a NUL.
      for (const LobLink& link : links) {
        int64_t offset = static_cast<int64_t>(link.page) * kPage;
        uint8_t type = tool_.ReadPage(link.fileId, offset, part) ? static_cast<uint8_t>(part.TypeWord() >> 8) : 0;
        if ((type == kTextMixPage || type == kTextTreePage) && link.slot < part.SlotCount()) continue;
        met.partMissing = true;
        met.partLost = {link.fileId, static_cast<int64_t>(link.page)};
        return true;
      }
      std::vector<uint8_t> joined;
      LobWalkOptions options;
      options.recordLimit = kLobTextRecordLimit;
      tool_.WalkLargeValue(links, [&](const uint8_t* data, size_t count) { joined.insert(joined.end(), data, data + count); },
                           options);
      bytes = std::move(joined);
      singleByte = marker == kSingleByteMarker;
    } else {
      // Without a known marker the second byte decides: 43 52 is single-byte text, 43 00 is
      // UTF-16.
      singleByte = marker == kSingleByteMarker || (marker != kUtf16Marker && bytes.size() >= 2 && bytes[1] != 0);
    }
  } else {
    if (row.VariableCount() < 1) return false;
    bytes = row.VariableBytes(0);
    // Zeros at bytes 1 and 3 mean UTF-16, as in 63 00 72 00. A piece shorter than four bytes
    // counts as single-byte.
    singleByte = !(bytes.size() >= 4 && bytes[1] == 0 && bytes[3] == 0);
  }
  if (!met.cut && CutAtNul(bytes, singleByte)) {
    met.cut = true;
    met.cutAt = {page.FileId(), page.Offset() / kPage};
  }
  return true;
}

std::vector<DefinitionTexts::LostPage> DefinitionTexts::LostPages() {
  using PageKey = std::pair<uint16_t, int64_t>;
  std::set<PageKey> listed;
  for (const StructFilePages& entry : tool_.m_arrObjectValuePages)
    listed.insert({entry.m_nFileId, entry.m_nPageOffset / kPage});
  std::map<PageKey, LostPage> lost;
  // Turns away file 0 and page numbers of 0 or less, and pages already listed. A page noted from
  // both sides keeps one entry, which then carries both bounds.
  auto note = [&](uint16_t fileId, int64_t pageNumber) -> LostPage* {
    if (fileId == 0 || pageNumber <= 0 || listed.count({fileId, pageNumber})) return nullptr;
    LostPage& page = lost[{fileId, pageNumber}];
    page.where = {fileId, pageNumber};
    return &page;
  };
  // The listed pages' neighbours in their chain that are not listed: each bounds the keys
  // the lost page held.
  Page page;
  for (const StructFilePages& entry : tool_.m_arrObjectValuePages) {
    if (!tool_.ReadPage(entry.m_nFileId, entry.m_nPageOffset, page)) continue;
    std::vector<Key> keys;
    for (uint16_t offset : page.SlotOffsets()) {
      CatalogueRow row(page, offset);
      if (!row.IsGhost()) keys.push_back(KeyOf(row));
    }
    if (keys.empty()) continue;
    // The page before this one can hold no key above this page's first, and the page after it none
    // below its last. This relies on the slots being in key order.
    if (LostPage* before = note(page.PrevFileId(), page.PrevPage())) {
      before->fromAbove = true;
      before->above = keys.front();
    }
    if (LostPage* after = note(page.NextFileId(), page.NextPage())) {
      after->fromBelow = true;
      after->below = keys.back();
    }
  }
  // The pages the table's IAM pages map that are in use but do not hold its rows.
  const uint32_t valueObject = layout2005_ ? kValueObject2005 : kValueObject2000;
  // Only an answer of 0 rules a page out; one whose state is not known stays a candidate.
  PageSource allocation(tool_);
  Page iam;
  for (const ScannedIamPage& scanned : tool_.m_arrScannedIamPages) {
    if (scanned.objectId != valueObject || scanned.indexId > 1) continue;
    if (!tool_.ReadPage(scanned.fileId, scanned.pageOffset, iam)) continue;
    ForEachMappedRun(iam, [&](uint16_t fileId, int64_t firstPageOffset, size_t count, bool) {
      for (size_t k = 0; k < count; ++k) {
        // A run that starts at the offset of page 24 with a count of 8 covers pages 24 to 31.
        // Pages found here get no key bounds, so PageOf lets them match any object.
        int64_t number = firstPageOffset / kPage + static_cast<int64_t>(k);
        if (listed.count({fileId, number}) || lost.count({fileId, number})) continue;
        if (allocation.PageAllocated(fileId, number) == 0) continue;
        if (tool_.ReadPage(fileId, number * kPage, page) && page.ObjectId() == valueObject) continue;
        note(fileId, number);
      }
      return true;
    });
  }
  std::vector<LostPage> pages;
  for (auto& [key, page] : lost) pages.push_back(page);
  return pages;
}

// With bounds (1, 100) and (1, 200), object 150 fits and 250 does not. Equal ids fit too, as the
// rows of one object can run over a page's edge. A missing bound excludes nothing.
DefinitionTexts::Where DefinitionTexts::PageOf(uint32_t objectId, const std::vector<LostPage>& lost) const {
  // Its rows' place: the class and object id lead the key.
  const uint32_t cls = layout2005_ ? kDefinitionClass : 0;
  auto prefix = [](const Key& key) { return std::make_pair(std::get<0>(key), std::get<1>(key)); };
  const auto own = std::make_pair(cls, objectId);
  Where found;
  int matches = 0;
  for (const LostPage& page : lost) {
    if (page.fromBelow && prefix(page.below) > own) continue;
    if (page.fromAbove && prefix(page.above) < own) continue;
    found = page.where;
    ++matches;
  }
  // With several candidates no page is named, since any choice would be a guess.
  return matches == 1 ? found : Where{};
}

std::u16string DefinitionTexts::FileName(uint16_t fileId) const {
  for (const StructNDFFile& file : tool_.App().m_arrNdfFiles)
    if (file.m_nFileId == fileId) return file.m_strFileName.empty() ? file.m_strPath : file.m_strFileName;
  return text::Format("%u", fileId);
}

void DefinitionTexts::Say(LossKind kind, const std::u16string& named, const std::u16string& subject,
                          const std::u16string& what, Where where) {
  Loss loss;
  loss.kind = kind;
  loss.subject = subject;
  std::u16string place;
  // A negative page number means that the place is unknown; the line and the record then go
  // without one.
  if (where.page >= 0) {
    loss.file = FileName(where.fileId);
    loss.page = where.page;
    place = text::Format(" (page %lld of file ", static_cast<long long>(where.page)) + loss.file + u")";
  }
  loss.line = named + u": " + what + place + u"; it is not saved.";
  // Logged before the record is moved away, because its line may be empty afterwards.
  tool_.LogLine(loss.line);
  tool_.App().m_losses.Record(std::move(loss));
}

void DefinitionTexts::SayLosses() {
  std::vector<LostPage> lost;
  bool pagesRead = false;
  auto pageOf = [&](uint32_t objectId) {
    // The search reads many pages, so it waits for the first loss that needs it and its result
    // serves all later ones.
    if (!pagesRead) lost = LostPages();
    pagesRead = true;
    return PageOf(objectId, lost);
  };
  for (const Definition& d : definitions_) {
    auto met = met_.find(d.objectId);
    if (met == met_.end()) {
      Say(LossKind::kDefinition, d.named, d.subject, u"its text is lost", pageOf(d.objectId));
      continue;
    }
    const Met& m = met->second;
    // The 7.0/2000 layout numbers a text's pieces from 1: a gap is a piece lost.
    bool gap = !m.pieces.empty() && (*m.pieces.begin() != 1 || *m.pieces.rbegin() != m.pieces.size());
    // Pieces 1, 2, 4 show a gap because the last number is not the count of 3, and 2, 3 because
    // they do not start at 1. At most one of these losses is told per definition, the gravest
    // first.
    if (m.textless)
      Say(LossKind::kDefinition, d.named, d.subject, u"its text is lost", m.textlessAt);
    else if (m.partMissing)
      Say(LossKind::kDefinition, d.named, d.subject, u"part of its text is lost", m.partLost);
    else if (gap)
      Say(LossKind::kDefinition, d.named, d.subject, u"part of its text is lost", pageOf(d.objectId));
    // Told in addition to a loss above, as another row of the same text may be the one that is
    // cut.
    if (m.cut)
      Say(LossKind::kDefinitionCut, d.named, d.subject, u"its text ends at a NUL character, and what follows it is lost",
          m.cutAt);
  }
}
