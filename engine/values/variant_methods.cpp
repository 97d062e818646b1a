// The recovery tool's entry points to the sql_variant and binary XML decoders.
#include <algorithm>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/values/binary_xml.h"
#include "engine/values/collations.h"
#include "engine/values/variant_literals.h"

std::u16string CSqlRecoveryTool::FormatColumnLiteral(uint64_t length, const Page& page, size_t at) const {
  // A value never outgrows its page; a longer length is damage and reads zeros past it.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(length, kPageSize)));
  page.Copy(at, bytes.size(), bytes.data());
  return SqlVariantLiteral(bytes, VariantSource::kRecord, CollationCodePage(m_nDatabaseCollationId));
}

std::u16string CSqlRecoveryTool::DecodeBinaryXml(std::span<const uint8_t> value) const {
  BinaryXmlEnd end = BinaryXmlEnd::kComplete;
  std::u16string text = ::DecodeBinaryXml(value, &end);
  if (end == BinaryXmlEnd::kOutputLimit && m_hWndNotify)
    m_hWndNotify->LogLine(u"An XML value is longer than the decoder writes; its text was cut.", false);
  return text;
}
