// xml column values: SQL Server's binary XML encoding back to XML text. The decoder reads
// the document structure (elements, attributes, text, comments, processing instructions,
// name and qualified-name definitions, extensions) and the typed values of
// binary_xml_values.h; any other token ends it, and the text written so far is the result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Why the decoding ended.
enum class BinaryXmlEnd : uint8_t {
  kComplete,      // the value was read to its end
  kBadHeader,     // not a binary XML value: the text is empty
  kStopped,       // a token the decoder does not read, or one not allowed where it stands
  kTruncated,     // a token or its payload runs past the end of the value
  kOutputLimit,   // the text reached its limit
};

struct BinaryXmlLimits {
  // The text stops growing at this many UTF-16 units plus `outputPerByte` per value byte:
  // a small value that names one long name over and over cannot exhaust memory.
  size_t outputBase = size_t{1} << 20;
  size_t outputPerByte = 256;
  size_t outputCeiling = size_t{1} << 29;
};

// The XML text of one stored value (header DF FF, version 1 or 2, encoding B0 04). Text
// and attribute values are written as character references, so they hold no markup and no
// quote of their own; names, comments and processing instructions are written as stored.
// Apostrophes are not doubled: a caller that puts the text into a statement quotes it.
// A value that ends early (a token not read here, a cut) keeps the text written so far,
// with the elements still open ended, so that a server still takes it as XML.
// Never reads outside `value`; always ends (no recursion, each token consumes input).
std::u16string DecodeBinaryXml(std::span<const uint8_t> value, BinaryXmlEnd* end = nullptr,
                               const BinaryXmlLimits& limits = BinaryXmlLimits{});
