// Large values on text pages. A value's tree is walked depth first in link order, so the
// data fragments come out in value order whatever the tree's shape, and every record is
// read once: a damaged tree that links back into itself ends instead of repeating.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/recovery_tool.h"
#include "engine/said_losses.h"
#include "engine/scan/boot_page.h"
#include "engine/values/collations.h"
#include "platform/text.h"

namespace {

// Offsets inside a text-page record.
constexpr size_t kLobRecordLength = 2;
constexpr size_t kLobRecordType = 12;
constexpr size_t kLobSmallLength = 14;
constexpr size_t kLobSmallData = 20;
constexpr size_t kLobDataStart = 14;
constexpr size_t kLobLinkCount = 16;
constexpr size_t kLobLevel = 18;  // of a root or internal record: 0 when its links lead to data
constexpr size_t kLobLinksStart = 28;
constexpr size_t kInternalLinkStride = 16;
constexpr size_t kRootLinkStride = 12;

// Text pages: records of values kept outside their rows (mixed and tree pages).
constexpr uint8_t kTextMixPage = 3;
constexpr uint8_t kTextTreePage = 4;

uint64_t LinkKey(const LobLink& link) {
  return (static_cast<uint64_t>(link.page) << 32) | (static_cast<uint64_t>(link.fileId) << 16) | link.slot;
}

std::u16string PageText(const LobLink& link) {
  return text::Format("page %u, slot %u", link.page, link.slot);
}

// One walk over a value's trees: the records read so far, the first damage met and how
// many links were left out.
class LobWalk {
 public:
  // `fileSize`: the bytes a data file had when it was opened, -1 when not known.
  LobWalk(CSqlRecoveryTool& tool, const LobSink& sink, const LobWalkOptions& options,
          std::function<int64_t(uint16_t)> fileSize)
      : tool_(tool), sink_(sink), options_(options), fileSize_(std::move(fileSize)),
        page_(options.startOnly ? tool.m_lobStartPage : ownPage_),
        pageValid_(options.startOnly ? tool.m_bLobStartPageValid : ownPageValid_) {}

  // Reads the tree below `start`; returns how it ended. Further trees may follow.
  LobEnd Walk(const LobLink& start);
  // Logs the damage met, once per value.
  void Report(const LobLink& root);

 private:
  struct Frame {
    std::vector<LobLink> links;
    size_t next = 0;
    bool toData = false;  // the links lead to data fragments, not to further links
  };
  enum class Step { kRead, kSkipped, kEnd };

  Step Visit(const LobLink& link, std::vector<Frame>& stack, LobEnd& end);
  bool LoadPage(const LobLink& link);
  bool OnPageInHand(const LobLink& link) const;
  bool PastFileEnd(const LobLink& link) const;
  void Damage(const LobLink& link, const char* what);
  std::u16string FileName(uint16_t fileId) const;
  std::u16string RecordText() const;

  CSqlRecoveryTool& tool_;
  const LobSink& sink_;
  const LobWalkOptions& options_;
  std::function<int64_t(uint16_t)> fileSize_;
  std::unordered_set<uint64_t> visited_;
  size_t records_ = 0;
  Page ownPage_;
  bool ownPageValid_ = false;
  // The page read last: the walk's own, or for a walk to starts the tool's, kept there for
  // the next value's walk.
  Page& page_;
  bool& pageValid_;
  LobLink firstDamage_;
  std::u16string firstDamageText_;
  size_t damaged_ = 0;
  bool cut_ = false;
};

std::u16string LobWalk::FileName(uint16_t fileId) const {
  for (const StructNDFFile& file : tool_.App().m_arrNdfFiles)
    if (file.m_nFileId == fileId) return file.m_strFileName.empty() ? file.m_strPath : file.m_strFileName;
  return text::Format("%u", fileId);
}

// " (table T, column C, page P of file F, slot S)" when a row walk decodes the value's record.
std::u16string LobWalk::RecordText() const {
  const CSqlRecoveryTool::DecodedRecord& record = tool_.m_decodedRecord;
  if (!record.table) return u"";
  const StructTableInfo& table = *record.table;
  std::u16string place = record.slot >= 0 ? text::Format("slot %d", record.slot)
                                          : text::Format("the record at offset %zu", record.offset);
  std::u16string column = record.column ? u", column " + record.column->m_strName : u"";
  return u" (table " + (table.m_strDisplayName.empty() ? table.m_strName : table.m_strDisplayName) + column +
         text::Format(", page %lld", static_cast<long long>(record.page)) + u" of file " + FileName(record.fileId) +
         u", " + place + u")";
}

void LobWalk::Damage(const LobLink& link, const char* what) {
  if (damaged_++ == 0) {
    firstDamage_ = link;
    firstDamageText_ = text::Utf8ToUtf16(what);
  }
}

void LobWalk::Report(const LobLink& root) {
  if (damaged_ == 0 && !cut_) return;
  std::u16string line =
      u"Large value at " + PageText(root) + u" of file " + FileName(root.fileId) + RecordText() + u": ";
  if (damaged_ > 0) {
    line += u"the link to " + PageText(firstDamage_) + u" of file " + FileName(firstDamage_.fileId) + u" " +
            firstDamageText_;
    if (damaged_ > 1) line += text::Format(" (%zu damaged links in all)", damaged_);
    line += cut_ ? u"; the value ends there." : u"; that part is left out.";
  } else {
    line += text::Format("longer than %zu parts; the rest is left out.", options_.recordLimit);
  }
  // A table's value: its part is lost from the table's rows. Other values (a definition's
  // text) are judged by their reader.
  const StructTableInfo* table = tool_.m_decodedRecord.table;
  if (!table) {
    tool_.LogLine(line);
    return;
  }
  const LobLink& lost = damaged_ > 0 ? firstDamage_ : root;
  Loss loss;
  loss.kind = LossKind::kLargeValue;
  loss.subject = table->m_strDisplayName.empty() ? table->m_strName : table->m_strDisplayName;
  loss.file = FileName(lost.fileId);
  loss.page = lost.page;
  loss.line = std::move(line);
  SayLoss(tool_, std::move(loss));
}

bool LobWalk::OnPageInHand(const LobLink& link) const {
  return pageValid_ && page_.FileId() == link.fileId &&
         page_.Offset() == static_cast<int64_t>(link.page) * static_cast<int64_t>(kPageSize);
}

bool LobWalk::PastFileEnd(const LobLink& link) const {
  int64_t size = fileSize_(link.fileId);
  return size >= 0 && (static_cast<int64_t>(link.page) + 1) * static_cast<int64_t>(kPageSize) > size;
}

bool LobWalk::LoadPage(const LobLink& link) {
  int64_t offset = static_cast<int64_t>(link.page) * static_cast<int64_t>(kPageSize);
  if (pageValid_ && page_.FileId() == link.fileId && page_.Offset() == offset) return true;
  pageValid_ = tool_.ReadPage(link.fileId, offset, page_);
  return pageValid_;
}

LobWalk::Step LobWalk::Visit(const LobLink& link, std::vector<Frame>& stack, LobEnd& end) {
  if (!visited_.insert(LinkKey(link)).second) {
    Damage(link, "comes back to a part already read");
    return Step::kSkipped;
  }
  if (options_.recordLimit != 0 && records_ >= options_.recordLimit) {
    cut_ = true;
    end = LobEnd::kCut;
    return Step::kEnd;
  }
  ++records_;
  if (!LoadPage(link)) {
    Damage(link, "lies outside the database files");
    if (options_.endAtUnreadablePage) {
      cut_ = true;
      end = LobEnd::kCut;
      return Step::kEnd;
    }
    return Step::kSkipped;
  }
  uint8_t pageType = static_cast<uint8_t>(page_.TypeWord() >> 8);
  if (pageType != kTextMixPage && pageType != kTextTreePage) {
    Damage(link, "does not lead to a text page");
    return Step::kSkipped;
  }
  size_t count = std::min<size_t>(page_.SlotCount(), (kPageSize - kPageHeaderSize) / 2);
  uint16_t record = link.slot < count ? page_.U16(kPageSize - 2 - 2 * size_t{link.slot}) : 0;
  if (record < kPageHeaderSize || record >= kPageSize) {
    Damage(link, "names no record");
    return Step::kSkipped;
  }
  size_t length = page_.U16(record + kLobRecordLength);
  size_t room = kPageSize - record;  // what the page holds from the record on
  switch (page_.U16(record + kLobRecordType)) {
    case lobtype::kSmallRoot: {
      size_t n = page_.U16(record + kLobSmallLength);
      size_t available = room > kLobSmallData ? room - kLobSmallData : 0;
      if (n > 0) sink_(page_.Data() + record + kLobSmallData, std::min(n, available));
      return Step::kRead;
    }
    case lobtype::kData: {
      size_t n = length > kLobDataStart ? length - kLobDataStart : 0;
      size_t available = room > kLobDataStart ? room - kLobDataStart : 0;
      if (n > 0) sink_(page_.Data() + record + kLobDataStart, std::min(n, available));
      return Step::kRead;
    }
    case lobtype::kInternal:
    case lobtype::kRoot:
    case lobtype::kRootLater: {
      size_t stride = page_.U16(record + kLobRecordType) == lobtype::kInternal ? kInternalLinkStride : kRootLinkStride;
      size_t links = page_.U16(record + kLobLinkCount);
      // Links that would run past the page are damage; the ones inside it are kept.
      size_t fit = room >= kLobLinksStart + kLobLinkSize ? (room - kLobLinksStart - kLobLinkSize) / stride + 1 : 0;
      Frame frame;
      frame.toData = page_.U16(record + kLobLevel) == 0;
      for (size_t i = 0; i < std::min(links, fit); ++i)
        frame.links.push_back(LobLinkAt(page_.Data() + record + kLobLinksStart + i * stride));
      if (links > fit) Damage(link, "holds more links than its page");
      stack.push_back(std::move(frame));
      return Step::kRead;
    }
    case lobtype::kNull:
      end = LobEnd::kNull;
      return Step::kEnd;
    default:
      return Step::kRead;
  }
}

LobEnd LobWalk::Walk(const LobLink& start) {
  std::vector<Frame> stack;
  LobEnd end = LobEnd::kComplete;
  if (Visit(start, stack, end) == Step::kEnd) return end;
  while (!stack.empty()) {
    if (tool_.StopRequested()) return LobEnd::kStopped;
    Frame& top = stack.back();
    if (top.next >= top.links.size()) {
      stack.pop_back();
      continue;
    }
    LobLink next = top.links[top.next++];
    // A walk to starts reads the records of links, not the data fragments on other pages:
    // one on the page in hand is read, one past its file's end is lost all the same (that
    // needs no read), the rest are left unread.
    if (options_.startOnly && top.toData && !OnPageInHand(next)) {
      if (PastFileEnd(next)) Damage(next, "lies outside the database files");
      continue;
    }
    if (Visit(next, stack, end) == Step::kEnd) return end;
  }
  return tool_.StopRequested() ? LobEnd::kStopped : LobEnd::kComplete;
}

}  // namespace

LobEnd CSqlRecoveryTool::WalkLargeValue(const LobLink& start, const LobSink& sink, const LobWalkOptions& options) {
  return WalkLargeValue(std::vector<LobLink>{start}, sink, options);
}

LobEnd CSqlRecoveryTool::WalkLargeValue(const std::vector<LobLink>& links, const LobSink& sink,
                                        const LobWalkOptions& options) {
  uint8_t savedTornBits[4];
  std::memcpy(savedTornBits, m_app.m_byTornBits, 4);
  LobWalk walk(*this, sink, options, [this](uint16_t fileId) -> int64_t {
    auto open = m_openFiles.find(fileId);
    return open != m_openFiles.end() && open->second.file.IsOpen() ? open->second.size : -1;
  });
  LobEnd end = LobEnd::kComplete;
  for (const LobLink& link : links) {
    end = walk.Walk(link);
    if (end != LobEnd::kComplete) break;
  }
  if (!links.empty()) walk.Report(links.front());
  std::memcpy(m_app.m_byTornBits, savedTornBits, 4);
  return end;
}

uint32_t CSqlRecoveryTool::DatabaseCollationId() {
  if (m_nDatabaseCollationId == 0) {
    platform::ReadOnlyFile primary(PathOfFileId(1));
    BootPageInfo boot;
    if (primary.IsOpen() && ReadBootPage(primary, boot)) m_nDatabaseCollationId = boot.collationId;
  }
  return m_nDatabaseCollationId;
}

std::u16string CSqlRecoveryTool::ReadLobText(int64_t pageOffset, uint16_t slot, uint16_t fileId, uint8_t collect,
                                             uint8_t singleByte) {
  std::vector<uint8_t> bytes;
  LobLink start{static_cast<uint32_t>(pageOffset / static_cast<int64_t>(kPageSize)), fileId, slot};
  LobWalkOptions options;
  options.recordLimit = kLobTextRecordLimit;
  LobEnd end = WalkLargeValue(
      start, [&](const uint8_t* data, size_t count) { bytes.insert(bytes.end(), data, data + count); }, options);
  if (end == LobEnd::kStopped) return u"";
  if (collect) m_arrLobBuffer.insert(m_arrLobBuffer.end(), bytes.begin(), bytes.end());
  if (end == LobEnd::kNull) return u"NULL";
  // The parts are joined before decoding: a double-byte character or a UTF-16 unit may be
  // split between two fragments.
  if (m_nLobReadMode == 0 || singleByte)
    return DecodeCollationTextUntilZero(DatabaseCollationId(), bytes.data(), bytes.size());
  return text::FromUtf16LeUntilZero(bytes.data(), bytes.size());
}

std::u16string CSqlRecoveryTool::ReadLobToFile(int64_t pageOffset, uint16_t slot, uint16_t fileId) {
  LobLink start{static_cast<uint32_t>(pageOffset / static_cast<int64_t>(kPageSize)), fileId, slot};
  LobWalkOptions options;
  options.endAtUnreadablePage = true;
  LobEnd end = WalkLargeValue(
      start, [&](const uint8_t* data, size_t count) { m_hLobTempFile.Write(data, count); }, options);
  return end == LobEnd::kNull ? u"NULL" : u"";
}
