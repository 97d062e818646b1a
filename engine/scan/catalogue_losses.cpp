/*
 * Turns lost parts of the catalogue into log lines and ledger entries, all built by one shared
 * helper. A walk hands the pages it reads to CatalogueLinks::Note, and SayLostPages then follows
 * the noted links to pages that neither the walk nor the page list holds. Its finds go through
 * SayCataloguePageLost, which remembers what was said either in the ledger or in the tool's
 * m_setUnreadableRecords.
 */
#include "engine/scan/catalogue_losses.h"

#include "engine/recovery_tool.h"
#include "engine/rows/page_source.h"
#include "engine/scan/page.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

Loss CatalogueLoss(CSqlRecoveryTool& tool, LossKind kind, const std::u16string& subject, uint16_t fileId,
                   int64_t page, const std::u16string& line) {
  Loss loss;
  loss.kind = kind;
  loss.subject = subject;
  // File id 0 is not looked up; an unknown id that gives an empty path leaves loss.file empty too.
  std::u16string path = fileId ? tool.PathOfFileId(fileId) : std::u16string();
  loss.file = path.empty() ? path : platform::FileNameOf(path);
  loss.page = page;
  loss.line = line;
  return loss;
}

bool Held(const LossLedger& ledger, const Loss& loss) {
  for (const Loss& held : ledger.All())
    if (held.SameAs(loss)) return true;
  return false;
}

std::u16string FileText(CSqlRecoveryTool& tool, uint16_t fileId) {
  std::u16string path = tool.PathOfFileId(fileId);
  return path.empty() ? text::Format("%u", fileId) : platform::FileNameOf(path);
}

}  // namespace

void SayCatalogueLoss(CSqlRecoveryTool& tool, LossKind kind, const std::u16string& subject, uint16_t fileId,
                      int64_t page, const std::u16string& line) {
  Loss loss = CatalogueLoss(tool, kind, subject, fileId, page, line);
  LossLedger& ledger = tool.App().m_losses;
  // Tested before the log call, so a repeat adds neither a line nor an entry.
  if (Held(ledger, loss)) return;
  tool.LogLine(line);
  ledger.Record(std::move(loss));
}

void SayCataloguePageLost(CSqlRecoveryTool& tool, uint16_t fileId, int64_t page, const std::u16string& line, bool keep) {
  // A kept loss is checked against the ledger. One that is not kept leaves no entry there, so the
  // set below has to remember it.
  if (keep) return SayCatalogueLoss(tool, LossKind::kCatalogueRows, u"", fileId, page, line);
  // Said once whoever meets it: the page's mark among the unreadable records' is slot SIZE_MAX.
  if (tool.m_setUnreadableRecords.insert({fileId, page * static_cast<int64_t>(kPageSize), SIZE_MAX}).second) tool.LogLine(line);
}

void RecordCatalogueLoss(CSqlRecoveryTool& tool, LossKind kind, const std::u16string& subject, uint16_t fileId,
                         int64_t page, const std::u16string& line) {
  tool.App().m_losses.Record(CatalogueLoss(tool, kind, subject, fileId, page, line));
}

void CatalogueLinks::Note(const Page& page) {
  Links links{{page.PrevFileId(), page.PrevPage()}, {page.NextFileId(), page.NextPage()}, page.TypeWord(), page.ObjectId()};
  // try_emplace keeps the links of the first reading when a page is noted twice.
  read_.try_emplace(Key{page.FileId(), page.Offset() / static_cast<int64_t>(kPageSize)}, links);
}

bool CatalogueLinks::Chained(const Key& page, const Links& links) const {
  // The neighbour before must name this page as its next, the one after as its previous. With
  // links 40 and 60 on page 50, losing page 60 still leaves the proof from page 40; if neither
  // neighbour was read, the links are not followed.
  auto linkedBack = [&](const Key& other, bool otherPrev) {
    if (other.second == 0) return true;
    auto found = read_.find(other);
    return found != read_.end() && (otherPrev ? found->second.prev : found->second.next) == page;
  };
  return linkedBack(links.prev, false) || linkedBack(links.next, true);
}

void CatalogueLinks::SayLostPages(CSqlRecoveryTool& tool, const std::vector<StructFilePages>& listed) const {
  std::set<Key> inList;
  for (const StructFilePages& entry : listed) inList.insert({entry.m_nFileId, entry.m_nPageOffset / static_cast<int64_t>(kPageSize)});
  PageSource allocation(tool);
  Page page;
  for (const auto& [from, links] : read_) {
    // Only an answer of 0 rules the page out; other answers let its links be followed.
    if (!Chained(from, links) || allocation.PageAllocated(from.first, from.second) == 0) continue;
    for (const Key& key : {links.prev, links.next}) {
      if (key.second == 0 || read_.count(key) || inList.count(key)) continue;
      const auto& [fileId, number] = key;
      std::u16string why;
      // A linked page that reads well and has the linking page's type and object id is not lost,
      // merely absent from the list, and is passed over.
      bool read = tool.ReadPage(fileId, number * static_cast<int64_t>(kPageSize), page);
      if (!read)
        why = u"cannot be read";
      else if (page.TypeWord() != links.typeWord || page.ObjectId() != links.objectId)
        why = text::Format("is damaged (its header gives page type %u, object id %u)", page.TypeWord() >> 8, page.ObjectId());
      else
        continue;
      // The last argument compares addresses, not contents: a copy of m_arrObjectValuePages passed
      // as the list would have its damaged pages recorded as lost catalogue rows.
      SayCataloguePageLost(tool, fileId, number,
                       text::Format("Page %lld of file ", static_cast<long long>(number)) + FileText(tool, fileId) +
                           text::Format(", which page %lld of the catalogue links to, ", static_cast<long long>(from.second)) +
                           why + u"; the catalogue rows it held are lost.",
                       read && &listed != &tool.m_arrObjectValuePages);
    }
  }
}

void SayCatalogueLost(CSqlRecoveryTool& tool) {
  if (tool.App().m_bAbortTask.load()) return;
  SayCatalogueLoss(tool, LossKind::kCatalogueLost, u"", 0, -1,
                   u"No catalogue could be read from the database: none of its tables can be listed.");
}

void ForgetCatalogueLosses(LossLedger& ledger) {
  // The losses are copied out first because Clear empties the ledger; those not picked by
  // KeptAcrossResume are then put back in their old order.
  std::vector<Loss> held = ledger.All();
  ledger.Clear();
  for (Loss& loss : held)
    if (!KeptAcrossResume(loss.kind)) ledger.Record(std::move(loss));
}
