// sql_variant values of page-compressed records: the bytes are rebuilt from the record,
// the column's anchor value and the page's dictionary, then written as the conversion of a
// literal to their base type.
#include "engine/recovery_tool.h"
#include "engine/rows/compressed_record.h"
#include "engine/values/collations.h"
#include "engine/values/variant_literals.h"

std::u16string CSqlRecoveryTool::FormatCompressedColumnLiteral(int64_t length, int64_t offset, const Page& page,
                                                               uint16_t column) const {
  static const std::vector<uint8_t> kNoAnchor;
  const std::vector<uint8_t>& anchor =
      column >= 1 && column <= m_arrCompressionAnchor.size() ? m_arrCompressionAnchor[column - 1u] : kNoAnchor;
  std::vector<uint8_t> bytes;
  if (!RebuildPageCompressedValue(page, offset, length, anchor, m_arrCompressionDictionary, bytes)) return {};
  return SqlVariantLiteral(bytes, VariantSource::kCompressedPage, CollationCodePage(m_nDatabaseCollationId));
}
