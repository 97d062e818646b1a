#include "engine/values/binary_xml.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/values/binary_xml_values.h"

namespace {

constexpr uint8_t kText = 0x11;
constexpr uint8_t kExtension = 0xEA;
constexpr uint8_t kQualifiedNameDef = 0xEF;
constexpr uint8_t kNameDef = 0xF0;
constexpr uint8_t kComment = 0xF3;
constexpr uint8_t kProcessingInstruction = 0xF4;
constexpr uint8_t kEndAttributes = 0xF5;
constexpr uint8_t kAttribute = 0xF6;
constexpr uint8_t kEndElement = 0xF7;
constexpr uint8_t kElement = 0xF8;
constexpr uint8_t kNoContext = 0xFF;

constexpr size_t kHeaderSize = 5;
// A multi-byte integer holds 7 bits a byte; five bytes hold any 32-bit count.
constexpr int kMaxIntegerBytes = 5;

// What may follow a name definition: the tokens that use a name, and the structure tokens
// around them.
bool MayFollowNameDefinition(uint8_t token) {
  switch (token) {
    case kText:
    case kExtension:
    case kQualifiedNameDef:
    case kNameDef:
    case kComment:
    case kProcessingInstruction:
    case kAttribute:
    case kEndElement:
    case kElement:
      return true;
    default:
      return false;
  }
}

const char16_t kHexDigits[] = u"0123456789abcdef";

void AppendHex(std::u16string& out, uint32_t value, int minDigits) {
  char16_t digits[8];
  int n = 0;
  do {
    digits[n++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value);
  for (; n < minDigits; ++n) digits[n] = u'0';
  while (n) out.push_back(digits[--n]);
}

struct QualifiedName {
  uint64_t prefix = 0;  // name-table references; 0: none
  uint64_t local = 0;
};

class Decoder {
 public:
  Decoder(std::span<const uint8_t> value, const BinaryXmlLimits& limits) : in_(value) {
    constexpr size_t kMax = SIZE_MAX;
    size_t perByte = limits.outputPerByte;
    size_t extra = perByte != 0 && value.size() > kMax / perByte ? kMax : perByte * value.size();
    limit_ = std::min(limits.outputCeiling, limits.outputBase + std::min(extra, kMax - limits.outputBase));
  }

  BinaryXmlEnd Run() {
    if (in_.size() < kHeaderSize || in_[0] != 0xDF || in_[1] != 0xFF || (in_[2] != 0x01 && in_[2] != 0x02) ||
        in_[3] != 0xB0 || in_[4] != 0x04)
      return BinaryXmlEnd::kBadHeader;
    pos_ = kHeaderSize;
    BinaryXmlEnd end = BinaryXmlEnd::kComplete;
    while (pos_ < in_.size()) {
      uint8_t token = in_[pos_++];
      if (pending_ && token != kText) FlushPendingBefore(token);
      end = Handle(token);
      if (end == BinaryXmlEnd::kComplete && full_) end = BinaryXmlEnd::kOutputLimit;
      if (end != BinaryXmlEnd::kComplete) break;
    }
    // Text that ends the value, or stands before a token that ends the decoding, is kept.
    if (pending_) WriteValue(*pending_);
    CloseOpenMarkup();
    if (end == BinaryXmlEnd::kComplete && full_) end = BinaryXmlEnd::kOutputLimit;
    return end;
  }

  std::u16string TakeText() { return std::move(out_); }

 private:
  // ---- reading ----
  bool ReadInteger(uint64_t& value) {
    value = 0;
    for (int i = 0; i < kMaxIntegerBytes; ++i) {
      if (pos_ >= in_.size()) return false;
      uint8_t b = in_[pos_++];
      value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return false;
  }

  // `units` UTF-16 units, taken up to the first U+0000 when `untilZero`.
  bool ReadUnits(uint64_t units, std::u16string& out, bool untilZero) {
    if (units > (in_.size() - pos_) / 2) return false;
    out.clear();
    out.reserve(static_cast<size_t>(units));
    bool ended = false;
    for (uint64_t i = 0; i < units; ++i, pos_ += 2) {
      char16_t c = static_cast<char16_t>(in_[pos_] | in_[pos_ + 1] << 8);
      if (untilZero && c == 0) ended = true;
      if (!ended) out.push_back(c);
    }
    return true;
  }

  bool ReadString(std::u16string& out) {
    uint64_t units = 0;
    return ReadInteger(units) && ReadUnits(units, out, true);
  }

  // ---- writing ----
  void Write(std::u16string_view s) {
    if (full_) return;
    if (out_.size() + s.size() > limit_) {
      out_.append(s.substr(0, limit_ - out_.size()));
      full_ = true;
      return;
    }
    out_.append(s);
  }

  // "<" and the name, or "><" while a start tag is still open, for the markup that opens.
  void Open(std::u16string_view markup) {
    if (startTagOpen_) Write(u">");
    Write(markup);
  }

  // A value: an attribute's value after an attribute, the content of an element after its
  // start tag (closing the tag first), else as it is.
  void WriteValue(std::u16string_view value) {
    if (context_ == kAttribute) {
      attributeAwaitsValue_ = false;
      Write(u"=\"");
      Write(value);
      Write(u"\"");
      return;
    }
    if (context_ == kElement && startTagOpen_) {
      Write(u">");
      startTagOpen_ = false;
    }
    Write(value);
  }

  void WriteContent(std::u16string_view value) {
    if (startTagOpen_) Write(u">");
    startTagOpen_ = false;
    Write(value);
  }

  std::u16string_view Name(uint64_t reference) const {
    if (reference == 0 || reference > names_.size()) return {};
    return names_[static_cast<size_t>(reference - 1)];
  }

  void WriteQualifiedName(uint64_t reference) {
    if (reference == 0 || reference > qualifiedNames_.size()) return;
    const QualifiedName& q = qualifiedNames_[static_cast<size_t>(reference - 1)];
    if (q.prefix != 0) {
      Write(Name(q.prefix));
      Write(u":");
    }
    Write(Name(q.local));
  }

  // A value cut short still reads as XML: an attribute without its value gets an empty
  // one and the elements still open are ended, innermost first.
  void CloseOpenMarkup() {
    if (attributeAwaitsValue_) WriteValue(u"");
    while (!openElements_.empty()) EndElement();
  }

  void EndElement() {
    Write(startTagOpen_ ? u"></" : u"</");
    WriteQualifiedName(openElements_.back());
    Write(u">");
    openElements_.pop_back();
    startTagOpen_ = false;
    context_ = kEndElement;
  }

  void WriteAttributeName(uint64_t reference) {
    Write(u" ");
    WriteQualifiedName(reference);
    context_ = kAttribute;
    attributeAwaitsValue_ = true;
  }

  // ---- tokens ----
  // The text waiting for the next token is written as that token requires.
  void FlushPendingBefore(uint8_t token) {
    std::u16string text = std::move(*pending_);
    pending_.reset();
    if (token == kComment || token == kEndElement) {
      WriteContent(text);
    } else {
      WriteValue(text);
    }
    if (token == kNameDef || token == kEndAttributes || token == kAttribute || token == kElement) context_ = token;
  }

  BinaryXmlEnd Handle(uint8_t token) {
    switch (token) {
      case kText:
        return TextValue();
      case kNameDef:
        return NameDefinition();
      case kQualifiedNameDef:
        return QualifiedNameDefinition();
      case kElement: {
        uint64_t reference = 0;
        if (!ReadInteger(reference)) return BinaryXmlEnd::kTruncated;
        StartElement(reference);
        return BinaryXmlEnd::kComplete;
      }
      case kAttribute: {
        uint64_t reference = 0;
        if (!ReadInteger(reference)) return BinaryXmlEnd::kTruncated;
        WriteAttributeName(reference);
        return BinaryXmlEnd::kComplete;
      }
      case kEndAttributes:
        Write(u">");
        startTagOpen_ = false;
        context_ = kEndAttributes;
        return BinaryXmlEnd::kComplete;
      case kEndElement:
        // An end without a start: the structure is broken, nothing after it can be placed.
        if (openElements_.empty()) return BinaryXmlEnd::kStopped;
        EndElement();
        return BinaryXmlEnd::kComplete;
      case kComment: {
        std::u16string comment;
        if (!ReadString(comment)) return BinaryXmlEnd::kTruncated;
        Open(u"<!--");
        Write(comment);
        Write(u"-->");
        startTagOpen_ = false;
        context_ = kComment;
        return BinaryXmlEnd::kComplete;
      }
      case kProcessingInstruction: {
        uint64_t target = 0;
        if (!ReadInteger(target)) return BinaryXmlEnd::kTruncated;
        return ProcessingInstruction(target == 0 || target > targets_.size() ? 0 : targets_[static_cast<size_t>(target - 1)]);
      }
      case kExtension: {
        uint64_t length = 0;
        if (!ReadInteger(length)) return BinaryXmlEnd::kTruncated;
        if (length > in_.size() - pos_) return BinaryXmlEnd::kTruncated;
        pos_ += static_cast<size_t>(length);
        return BinaryXmlEnd::kComplete;
      }
      default:
        if (IsBinaryXmlValueToken(token)) {
          std::u16string value;
          size_t next = 0;
          if (!FormatBinaryXmlValue(token, in_, pos_, value, next)) return BinaryXmlEnd::kTruncated;
          pos_ = next;
          WriteValue(value);
          return BinaryXmlEnd::kComplete;
        }
        return BinaryXmlEnd::kStopped;
    }
  }

  // Every unit as a character reference; a surrogate pair as one reference to its code point.
  BinaryXmlEnd TextValue() {
    uint64_t units = 0;
    if (!ReadInteger(units)) return BinaryXmlEnd::kTruncated;
    if (units > (in_.size() - pos_) / 2) return BinaryXmlEnd::kTruncated;
    if (!pending_) pending_.emplace();
    std::u16string& text = *pending_;
    size_t end = pos_ + static_cast<size_t>(units) * 2;
    for (uint64_t i = 0; i < units; ++i) {
      // Past the limit the rest is skipped: writing the text then stops the decoding.
      if (out_.size() + text.size() >= limit_) {
        pos_ = end;
        break;
      }
      char16_t c = static_cast<char16_t>(in_[pos_] | in_[pos_ + 1] << 8);
      pos_ += 2;
      text += u"&#x";
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
        char16_t low = static_cast<char16_t>(in_[pos_] | in_[pos_ + 1] << 8);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          pos_ += 2;
          ++i;
          AppendHex(text, 0x10000u + ((c - 0xD800u) << 10) + (low - 0xDC00u), 5);
          text += u";";
          continue;
        }
      }
      AppendHex(text, c, 4);
      text += u";";
    }
    return BinaryXmlEnd::kComplete;
  }

  void StartElement(uint64_t reference) {
    Open(u"<");
    WriteQualifiedName(reference);
    startTagOpen_ = true;
    openElements_.push_back(reference);
    context_ = kElement;
  }

  BinaryXmlEnd ProcessingInstruction(uint64_t targetName) {
    std::u16string data;
    if (!ReadString(data)) return BinaryXmlEnd::kTruncated;
    Open(u"<?");
    Write(Name(targetName));
    startTagOpen_ = false;
    Write(u" ");
    Write(data);
    Write(u"?>");
    context_ = kProcessingInstruction;
    return BinaryXmlEnd::kComplete;
  }

  BinaryXmlEnd NameDefinition() {
    std::u16string name;
    if (!ReadString(name)) return BinaryXmlEnd::kTruncated;
    names_.push_back(std::move(name));
    if (pos_ >= in_.size()) return BinaryXmlEnd::kComplete;
    // A processing instruction right behind a name takes that name as its target.
    if (in_[pos_] == kProcessingInstruction) {
      ++pos_;
      uint64_t reference = 0;
      if (!ReadInteger(reference)) return BinaryXmlEnd::kTruncated;
      targets_.push_back(names_.size());
      BinaryXmlEnd end = ProcessingInstruction(names_.size());
      if (end != BinaryXmlEnd::kComplete || pos_ >= in_.size()) return end;
    }
    return MayFollowNameDefinition(in_[pos_]) ? BinaryXmlEnd::kComplete : BinaryXmlEnd::kStopped;
  }

  // The definition joins the table whatever follows it, so that later references count
  // right. An element start or attribute right behind it uses it at once.
  BinaryXmlEnd QualifiedNameDefinition() {
    uint64_t ns = 0, prefix = 0, local = 0;
    if (!ReadInteger(ns) || !ReadInteger(prefix) || !ReadInteger(local)) return BinaryXmlEnd::kTruncated;
    qualifiedNames_.push_back({prefix, local});
    uint64_t defined = qualifiedNames_.size();
    if (pos_ >= in_.size()) return BinaryXmlEnd::kComplete;
    uint8_t next = in_[pos_];
    if (next != kAttribute && next != kElement) return BinaryXmlEnd::kComplete;
    ++pos_;
    uint64_t reference = 0;
    if (!ReadInteger(reference)) return BinaryXmlEnd::kTruncated;
    if (next == kElement) {
      StartElement(defined);
      return BinaryXmlEnd::kComplete;
    }
    WriteAttributeName(defined);
    return BinaryXmlEnd::kComplete;
  }

  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  size_t limit_ = 0;
  bool full_ = false;
  std::u16string out_;
  std::optional<std::u16string> pending_;
  uint8_t context_ = kNoContext;
  bool startTagOpen_ = false;
  bool attributeAwaitsValue_ = false;
  std::vector<std::u16string> names_;
  std::vector<QualifiedName> qualifiedNames_;
  std::vector<uint64_t> targets_;        // name-table references of processing-instruction targets
  std::vector<uint64_t> openElements_;   // qualified-name references of the elements open
};

}  // namespace

std::u16string DecodeBinaryXml(std::span<const uint8_t> value, BinaryXmlEnd* end, const BinaryXmlLimits& limits) {
  Decoder decoder(value, limits);
  BinaryXmlEnd result = decoder.Run();
  if (end) *end = result;
  return decoder.TakeText();
}
