// The decoder of row- and page-compressed records: each column finds its descriptor by its
// descriptor index, and its bytes either as stored or, on a page with compression
// information, rebuilt from the page's anchor value and dictionary.
#include "engine/recovery_tool.h"
#include "engine/rows/compressed_record.h"
#include "engine/rows/compressed_values.h"

namespace {

struct PageInformation {
  const std::vector<std::vector<uint8_t>>& anchors;
  const std::vector<std::vector<uint8_t>>& dictionary;
};

// The bytes of the value at position `p`. False when they cannot be rebuilt: a symbol
// without its dictionary entry, a prefix beyond its anchor value.
bool ValueBytes(const Page& page, const CompressedRecord& record, size_t p, PageClass pageClass,
                const PageInformation& info, std::vector<uint8_t>& out) {
  out.clear();
  if (pageClass == PageClass::kUnknown || record.descriptors[p] == cd::kBitOne) return true;
  int64_t length = record.lengths[p];
  if (pageClass == PageClass::kRowCompressed) {
    // A symbol names a dictionary entry, which only a page-compressed page has.
    if (length == PAGE_SYMBOL_MARKER) return false;
    out = page.Bytes(static_cast<size_t>(record.offsets[p]), static_cast<size_t>(length));
    return true;
  }
  // A position the anchor record does not reach has no anchor value: values are whole.
  static const std::vector<uint8_t> kNoAnchor;
  const std::vector<uint8_t>& anchor = p < info.anchors.size() ? info.anchors[p] : kNoAnchor;
  return RebuildPageCompressedValue(page, record.offsets[p], length, anchor, info.dictionary, out);
}

}  // namespace

bool CSqlRecoveryTool::TakesCompressedRecord(const Page& page, size_t recordOffset, StructTableInfo& table,
                                             CompressedRecord& record) {
  // Other record kinds are skipped; a record running off its page is damage, which the
  // drivers log.
  if (!ReadCompressedRecord(page, recordOffset, record) || !record.fitsPage) return false;
  if (m_recordPlan.table != &table) PrepareRecordPlan(table);
  return true;
}

int CSqlRecoveryTool::DecodeCompressedRecord(const Page& page, size_t recordOffset, StructTableInfo& table,
                                             uint8_t pageTypeFlags) {
  ReleaseRowValues();
  m_arrVarColumnFlags.clear();
  CompressedRecord record;
  if (!TakesCompressedRecord(page, recordOffset, table, record)) return 1;
  m_arrVarColumnFlags = record.flags;

  PageClass pageClass = PageClassOfFlags(pageTypeFlags);
  PageInformation info{m_arrCompressionAnchor, m_arrCompressionDictionary};
  std::vector<uint8_t> bytes;
  StartRowValues(m_recordPlan.columns.size());
  for (size_t i = 0; i < m_recordPlan.columns.size(); ++i) {
    const ColumnPlace& place = m_recordPlan.columns[i];
    ColumnValue& value = m_arrRowValues[i];
    // The descriptor index is the number that also gives the null bit of a plain record.
    size_t index = place.nullPosition;
    if (place.place == 0) {
      value.kind = ValueKind::kComputed;
    } else if (index == 0 || index > record.descriptors.size()) {
      // The column was added after the record was written.
      value.kind = ValueKind::kAbsent;
    } else {
      size_t p = index - 1;
      uint8_t descriptor = record.descriptors[p];
      if (descriptor == cd::kNull || descriptor > cd::kPageSymbol) {
        value.kind = ValueKind::kNullValue;
      } else if (descriptor == cd::kEmpty && pageClass != PageClass::kPageCompressed) {
        EmptyCompressedValue(*this, place, pageClass, value);
      } else if (!ValueBytes(page, record, p, pageClass, info, bytes)) {
        value.kind = ValueKind::kNullValue;
      } else {
        CompressedValueBytes in;
        in.bytes = bytes.data();
        in.count = bytes.size();
        in.bitOne = descriptor == cd::kBitOne;
        in.complex = descriptor == cd::kLong && (record.flags[p] & kComplexValueFlag);
        in.pageClass = pageClass;
        ReadCompressedValue(*this, place, in, value);
      }
    }
    // A stop leaves nothing of the record; the driver reports the end of the task.
    if (m_app.m_bAbortTask.load(std::memory_order_relaxed)) {
      ReleaseRowValues();
      break;
    }
  }
  return 1;
}
