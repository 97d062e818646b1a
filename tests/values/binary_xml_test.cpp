// Binary XML values back to XML text, built token by token from the encoding: header,
// name and qualified-name definitions, elements, attributes, text, comments, processing
// instructions, extensions and typed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/values/binary_xml.h"
#include "engine/values/binary_xml_values.h"
#include "engine/values/dates.h"
#include "platform/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The encoding's multi-byte integer: 7 bits a byte, low bits first, 0x80 while more follow.
Bytes Integer(uint64_t value) {
  // The loop runs at least once, so 0 is written as the single byte 0x00 rather than as nothing.
  // The length 20000 becomes 0xA0 0x9C 0x01: its low seven bits are 0x20, the next seven 0x1C, and
  // 1 remains.
  Bytes out;
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    // The value has already been shifted here, so the 0x80 flag is set exactly when bits remain
    // for a further byte.
    out.push_back(static_cast<uint8_t>(b | (value ? 0x80 : 0)));
  } while (value);
  return out;
}

// Writes each 16-bit unit low byte first, whatever the byte order of the machine. There is no
// length and no terminator, so callers put the count in front themselves.
Bytes Units(const std::u16string& s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// A stream of tokens after the header.
class Xml {
 public:
  // The version is the third of the five header bytes. It can be chosen so that the tests can show
  // 1 and 2 being accepted and 3 refused.
  explicit Xml(uint8_t version = 1) : bytes_{0xDF, 0xFF, version, 0xB0, 0x04} {}
  // Every builder method ends up here and returns the same object, which is what lets a document
  // be written as one chain. Nothing is checked, so a test can also append broken or unfinished
  // tokens.
  Xml& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Xml& Token(uint8_t t) { return Raw({t}); }
  // The count is in 16-bit units, not bytes or characters: u"\U0001F600" is written with length 2
  // and four bytes of data.
  Xml& Counted(uint8_t token, const std::u16string& s) { return Token(token).Raw(Integer(s.size())).Raw(Units(s)); }
  Xml& Text(const std::u16string& s) { return Counted(0x11, s); }
  Xml& Name(const std::u16string& s) { return Counted(0xF0, s); }
  Xml& Comment(const std::u16string& s) { return Counted(0xF3, s); }
  // The arguments are positions in the name table, counted from 1 in the order of the Name calls.
  // A prefix of 0 means no prefix. The first integer, ahead of the prefix, is 0 in every
  // definition made here.
  Xml& QName(uint64_t prefix, uint64_t local) { return Token(0xEF).Raw(Integer(0)).Raw(Integer(prefix)).Raw(Integer(local)); }
  // The reference counts qualified names, not names, from 1 in the order of their definition. 0
  // stands for the one defined just before, which is how NewElement uses it.
  Xml& Element(uint64_t ref) { return Token(0xF8).Raw(Integer(ref)); }
  Xml& Attribute(uint64_t ref) { return Token(0xF6).Raw(Integer(ref)); }
  Xml& EndAttributes() { return Token(0xF5); }
  Xml& End() { return Token(0xF7); }
  // Target 0 takes the name defined just before and adds it to a separate list of targets; higher
  // numbers look up that list from 1. After Name(u"a").Name(u"t").Pi(0, ...), target 1 is "t", and
  // target 2 is past the end and gives an empty target.
  Xml& Pi(uint64_t target, const std::u16string& data) { return Token(0xF4).Raw(Integer(target)).Raw(Integer(data.size())).Raw(Units(data)); }
  // A new element (or attribute) named by name `local`: its qualified name is defined and used at once.
  Xml& NewElement(uint64_t local, uint64_t prefix = 0) { return QName(prefix, local).Element(0); }
  // Call Name for the attribute first, so that `local` exists. The value follows as text or typed
  // tokens, and EndAttributes has to come before any text meant as content, or that text would
  // count as part of the value.
  Xml& NewAttribute(uint64_t local) { return QName(0, local).Attribute(0); }
  // This is a reference into the builder. On a temporary chain it lasts until the end of the full
  // expression, so the tests copy it into a Bytes or pass it straight to a call; binding it to a
  // reference variable would leave that dangling.
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// Converts to UTF-8 so that results compare with plain literals. `end` may be left null when a
// test is interested in the text alone.
std::string Decode(const Bytes& bytes, BinaryXmlEnd* end = nullptr) { return text::Utf16ToUtf8(DecodeBinaryXml(bytes, end)); }

// One row of a decoding table: the encoded value, the text it must give and the way decoding must
// end. Both results matter, since a value that is cut or stopped still yields the text read up to
// there.
struct Case {
  const char* what;
  Bytes bytes;
  const char* xml;
  BinaryXmlEnd end;
};

// Taking the array by reference lets N be deduced, so a row can be added to a table without
// keeping a count. The row's name goes into each message, because all rows fail at the same two
// lines.
template <size_t N>
void ExpectDecodings(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    BinaryXmlEnd end = BinaryXmlEnd::kComplete;
    // This has to come before the check of `end`, which the call fills in.
    EXPECT_EQ(Decode(c.bytes, &end), c.xml) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
}

// Text comes out as one character reference per character, with at least four hex digits, while
// names, comments and instruction data are written as they stand. A bad header gives no text at
// all. A later stop or cut keeps what was read and closes the open elements. A reference past its
// table is no stop: it gives an empty name and decoding goes on.
TEST(BinaryXml, DocumentStructure) {
  const Case cases[] = {
      {"version 2 header", Xml(2).Text(u"ab").bytes(), "&#x0061;&#x0062;", BinaryXmlEnd::kComplete},
      {"version 3 header", Xml(3).Text(u"ab").bytes(), "", BinaryXmlEnd::kBadHeader},
      {"short header", Bytes{0xDF, 0xFF, 0x01, 0xB0}, "", BinaryXmlEnd::kBadHeader},
      {"other encoding", Bytes{0xDF, 0xFF, 0x01, 0xB1, 0x04, 0x11, 0x00}, "", BinaryXmlEnd::kBadHeader},
      {"header alone", Xml().bytes(), "", BinaryXmlEnd::kComplete},
      {"surrogate pair", Xml().Text(u"\U0001F600").bytes(), "&#x1f600;", BinaryXmlEnd::kComplete},
      {"high surrogate before a letter stays two characters", Xml().Text(u"\xD800" u"A").bytes(), "&#xd800;&#x0041;",
       BinaryXmlEnd::kComplete},
      {"high surrogate last", Xml().Text(u"A\xD83D").bytes(), "&#x0041;&#xd83d;", BinaryXmlEnd::kComplete},
      {"empty element", Xml().Name(u"a").NewElement(1).End().bytes(), "<a></a>", BinaryXmlEnd::kComplete},
      {"attribute, no content",
       Xml().Name(u"a").NewElement(1).Name(u"x").NewAttribute(2).Text(u"1").EndAttributes().End().bytes(),
       "<a x=\"&#x0031;\"></a>", BinaryXmlEnd::kComplete},
      {"attribute and content",
       Xml().Name(u"a").NewElement(1).Name(u"x").NewAttribute(2).Text(u"1").EndAttributes().Text(u"h").End().bytes(),
       "<a x=\"&#x0031;\">&#x0068;</a>", BinaryXmlEnd::kComplete},
      {"two attributes",
       Xml().Name(u"a").NewElement(1).Name(u"x").NewAttribute(2).Text(u"1").Name(u"y").NewAttribute(3).Text(u"2")
           .EndAttributes().End().bytes(),
       "<a x=\"&#x0031;\" y=\"&#x0032;\"></a>", BinaryXmlEnd::kComplete},
      {"text content", Xml().Name(u"a").NewElement(1).Text(u"hi").End().bytes(), "<a>&#x0068;&#x0069;</a>",
       BinaryXmlEnd::kComplete},
      {"nested empty element", Xml().Name(u"a").NewElement(1).Name(u"b").NewElement(2).End().End().bytes(),
       "<a><b></b></a>", BinaryXmlEnd::kComplete},
      {"qualified name used again", Xml().Name(u"r").NewElement(1).Name(u"a").NewElement(2).End().Element(2).End().End().bytes(),
       "<r><a></a><a></a></r>", BinaryXmlEnd::kComplete},
      {"prefix 2, local 3", Xml().Name(u"a").Name(u"p").Name(u"x").NewElement(3, 2).End().bytes(), "<p:x></p:x>",
       BinaryXmlEnd::kComplete},
      {"text then element", Xml().Name(u"a").NewElement(1).Text(u"t").Name(u"b").NewElement(2).End().End().bytes(),
       "<a>&#x0074;<b></b></a>", BinaryXmlEnd::kComplete},
      {"comment", Xml().Name(u"a").NewElement(1).Comment(u"it's").End().bytes(), "<a><!--it's--></a>",
       BinaryXmlEnd::kComplete},
      {"text before a comment", Xml().Name(u"a").NewElement(1).Text(u"t").Comment(u"c").End().bytes(),
       "<a>&#x0074;<!--c--></a>", BinaryXmlEnd::kComplete},
      {"comment stops at U+0000", Xml().Comment(std::u16string(u"ab\0cd", 5)).bytes(), "<!--ab-->", BinaryXmlEnd::kComplete},
      {"processing instruction after its name", Xml().Name(u"t").Pi(0, u"d'x").bytes(), "<?t d'x?>",
       BinaryXmlEnd::kComplete},
      {"processing instruction naming an earlier target",
       Xml().Name(u"t").Pi(0, u"1").Name(u"a").NewElement(2).Pi(1, u"2").End().bytes(), "<?t 1?><a><?t 2?></a>",
       BinaryXmlEnd::kComplete},
      {"target list is not the name table", Xml().Name(u"a").Name(u"t").Pi(0, u"x").Pi(2, u"y").bytes(),
       "<?t x?><? y?>", BinaryXmlEnd::kComplete},
      {"extension skipped", Xml().Token(0xEA).Raw({2, 0x55, 0x66}).Text(u"z").bytes(), "&#x007a;", BinaryXmlEnd::kComplete},
      {"name definition then end of attributes", Xml().Name(u"a").NewElement(1).Name(u"b").EndAttributes().bytes(), "<a></a>",
       BinaryXmlEnd::kStopped},
      {"unknown token", Xml().Name(u"a").NewElement(1).Token(0x02).Raw({1, 2}).bytes(), "<a></a>", BinaryXmlEnd::kStopped},
      {"token F1", Xml().Name(u"a").NewElement(1).Token(0xF1).End().bytes(), "<a></a>", BinaryXmlEnd::kStopped},
      {"token F2", Xml().Name(u"a").NewElement(1).Token(0xF2).End().bytes(), "<a></a>", BinaryXmlEnd::kStopped},
      {"end without start", Xml().End().Text(u"a").bytes(), "", BinaryXmlEnd::kStopped},
      {"reference past the table", Xml().Name(u"a").Element(5).End().bytes(), "<></>", BinaryXmlEnd::kComplete},
      {"value ends inside a text", Xml().Name(u"a").NewElement(1).Raw({0x11, 5, 'x', 0}).bytes(), "<a></a>",
       BinaryXmlEnd::kTruncated},
      {"value ends inside a qualified name", Xml().Name(u"a").Raw({0xEF, 0, 0}).bytes(), "", BinaryXmlEnd::kTruncated},
      {"value ends inside a length", Xml().Name(u"a").NewElement(1).Raw({0x11, 0x80}).bytes(), "<a></a>",
       BinaryXmlEnd::kTruncated},
  };
  ExpectDecodings(cases);
}

// Each row puts a different token, or the end of the value, right after a text. The text must
// appear ahead of whatever that token writes, even when the token is unknown and ends the
// decoding.
TEST(BinaryXml, NoTextIsLost) {
  const Case cases[] = {
      {"two texts in a row", Xml().Name(u"a").NewElement(1).Text(u"a").Text(u"b").End().bytes(), "<a>&#x0061;&#x0062;</a>",
       BinaryXmlEnd::kComplete},
      {"text before a processing instruction", Xml().Name(u"a").NewElement(1).Text(u"a").Name(u"p").Pi(0, u"d").End().bytes(),
       "<a>&#x0061;<?p d?></a>", BinaryXmlEnd::kComplete},
      {"text before a typed value", Xml().Name(u"a").NewElement(1).Text(u"a").Token(0x7F).Raw({0, 0, 0}).End().bytes(),
       "<a>&#x0061;0001-01-01</a>", BinaryXmlEnd::kComplete},
      {"text at the end", Xml().Name(u"a").NewElement(1).Text(u"a").bytes(), "<a>&#x0061;</a>", BinaryXmlEnd::kComplete},
      {"text before an unknown token", Xml().Name(u"a").NewElement(1).Text(u"a").Token(0x09).bytes(),
       "<a>&#x0061;</a>", BinaryXmlEnd::kStopped},
  };
  ExpectDecodings(cases);
}

// Here the value breaks off while a start tag, an attribute value or several elements are open.
// The expected texts show what must be supplied: the closing quote, the ">" of the tag, then the
// end tags from the innermost outwards.
TEST(BinaryXml, ValuesCutShortStillReadAsXml) {
  const Case cases[] = {
      {"attribute without its value", Xml().Name(u"a").NewElement(1).Name(u"x").NewAttribute(2).bytes(), "<a x=\"\"></a>",
       BinaryXmlEnd::kComplete},
      {"attribute named by reference", Xml().Name(u"a").NewElement(1).Name(u"x").NewAttribute(2).Text(u"1").Attribute(2)
           .Raw({0x02}).bytes(),
       "<a x=\"&#x0031;\" x=\"\"></a>", BinaryXmlEnd::kStopped},
      {"two open elements", Xml().Name(u"a").NewElement(1).Name(u"b").NewElement(2).Token(0x02).bytes(), "<a><b></b></a>",
       BinaryXmlEnd::kStopped},
      {"open element after content", Xml().Name(u"a").NewElement(1).Comment(u"c").Raw({0x11, 9}).bytes(),
       "<a><!--c--></a>", BinaryXmlEnd::kTruncated},
  };
  ExpectDecodings(cases);
}

TEST(BinaryXml, LengthsAndReferencesAboveOneByte) {
  // A text of 20000 units needs a three-byte length.
  std::u16string longText(20000, u'a');
  std::string xml = Decode(Xml().Text(longText).bytes());
  // Each "a" becomes "&#x0061;", eight characters, so 20000 units give 160000. A misread length
  // would change this size.
  EXPECT_EQ(xml.size(), 20000u * 8);
  EXPECT_EQ(xml.substr(xml.size() - 8), "&#x0061;");

  // 200 names and 200 qualified names defined ahead: references from 128 on take two
  // bytes, and so does the length of a name of 150 units.
  Xml many;
  // Name i and qualified name i get the same number in these two loops, so Element(150) must come
  // out as n150. As a reference, 150 is written 0x96 0x01.
  for (int i = 1; i <= 200; ++i) many.Name(text::Format("n%d", i));
  for (int i = 1; i <= 200; ++i) many.QName(0, i);
  std::u16string longName(150, u'q');
  // The long name is the 201st, hence NewElement(201), which also defines qualified name 201. The
  // empty comment checks a length of zero and gives "<!---->".
  many.Comment(u"").Element(150).Name(longName).NewElement(201).End().End();
  EXPECT_EQ(Decode(many.bytes()), "<!----><n150><" + std::string(150, 'q') + "></" + std::string(150, 'q') + "></n150>");

  // A qualified name defined ahead of its use keeps the numbering of those after it.
  Bytes ahead = Xml().Name(u"a").Name(u"b").QName(0, 1).NewElement(2).Element(1).End().End().bytes();
  // Qualified name 1 is "a", defined but not used at once; NewElement then defines number 2 for
  // "b". Element(1) must still find "a" inside it.
  EXPECT_EQ(Decode(ahead), "<b><a></a></b>");
}

TEST(BinaryXml, TypedValuesAsAttributeValuesAndContent) {
  Bytes decimal = {0x87, 5, 10, 1, 1, 125, 0};  // length 5: precision 10, scale 1, positive, magnitude 125
  // The same seven bytes appear once before EndAttributes and twice after it. The first becomes
  // the attribute's value; the other two are content and are joined without a separator, giving
  // "12.512.5".
  Bytes bytes = Xml().Name(u"a").NewElement(1).Name(u"x").NewAttribute(2).Raw(decimal).EndAttributes().Raw(decimal)
                    .Raw(decimal).End().bytes();
  EXPECT_EQ(Decode(bytes), "<a x=\"12.5\">12.512.5</a>");
  Bytes empty = Xml().Name(u"a").NewElement(1).Token(0x7F).Raw({0, 0, 0}).End().bytes();
  EXPECT_EQ(Decode(empty), "<a>0001-01-01</a>");
  // The length byte promises five bytes and two follow. No part of the number may be written, but
  // the element is still closed.
  Bytes cut = Xml().Name(u"a").NewElement(1).Raw({0x87, 5, 10, 1}).bytes();
  BinaryXmlEnd end;
  EXPECT_EQ(Decode(cut, &end), "<a></a>");
  EXPECT_EQ(end, BinaryXmlEnd::kTruncated);
}

// Formats one payload given without its token byte. "<cut>" stands for a refused payload, which
// keeps it apart from an accepted one whose text is empty. An accepted payload must also be
// consumed to its last byte, since a wrong `next` would make a decoder misread the tokens that
// follow.
std::string Typed(uint8_t token, const Bytes& payload) {
  std::u16string out;
  size_t next = 0;
  if (!FormatBinaryXmlValue(token, payload, 0, out, next)) return "<cut>";
  EXPECT_EQ(next, payload.size());
  return text::Utf16ToUtf8(out);
}

// Writes the low `width` bytes, lowest first, and drops anything above them. Keep `width` at 8 or
// less: shifting a 64-bit value by 64 is undefined.
Bytes LE(uint64_t v, size_t width) {
  Bytes out;
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Copies the bits of the float instead of converting its value. The result is widened to 64 bits
// so that it can go straight into LE.
uint64_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Length, precision, scale, sign, magnitude.
Bytes DecimalPayload(uint8_t scale, uint8_t sign, const Bytes& magnitude) {
  // The length counts the three fixed bytes after it plus the magnitude: {5} at scale 0 with sign
  // 0 gives 4, 38, 0, 0, 5. Sign 1 is positive and 0 negative. The length is one byte, so a
  // magnitude can have at most 252 bytes.
  return Cat({{static_cast<uint8_t>(magnitude.size() + 3), 38, scale, sign}, magnitude});
}

// `count` is in units of 10^-scale seconds: 452967 at scale 1 is 45296.7 seconds, or 12:34:56.7.
// It takes three bytes at scale 0 and five at the other scales used here; the three zero bytes
// after it are the date part.
Bytes TimePayload(uint8_t scale, uint64_t count, int offset, bool withOffset) {
  Bytes out = Cat({{scale}, LE(count, scale == 0 ? 3 : 5), Bytes(3, 0)});
  // The offset is in minutes and is cast to 16 bits first, so a negative one is stored in two's
  // complement: -330 becomes 0xFEB6, written B6 FE.
  return withOffset ? Cat({out, LE(static_cast<uint16_t>(offset), 2)}) : out;
}

// Six zero bytes, three bytes of day number counted from 0001-01-01, then the offset in minutes:
// eleven bytes in all.
Bytes DatePayload(int64_t days, int offset) { return Cat({Bytes(6, 0), LE(static_cast<uint64_t>(days), 3), LE(static_cast<uint16_t>(offset), 2)}); }

// The stored time is UTC and the text is local: 84600 seconds at +60 minutes passes midnight and
// reads 00:30:00. A stored date moves to the next day for a positive offset and stays for zero or
// a negative one. Decimals lose trailing zeros of the fraction (1200 at scale 2 is "12"), while
// times keep theirs. The offsets -1 and 841 give an empty text.
TEST(BinaryXmlValues, EachTypedValue) {
  struct TypedCase {
    const char* what;
    uint8_t token;
    Bytes payload;
    const char* text;
  } cases[] = {
      {"real 2", binxml::kReal, LE(FloatBits(2.0f), 4), "2"},
      {"real -7", binxml::kReal, LE(FloatBits(-7.0f), 4), "-7"},
      {"real 1.5", binxml::kReal, LE(FloatBits(1.5f), 4), "1.5"},
      {"real 3.25", binxml::kReal, LE(FloatBits(3.25f), 4), "3.25"},
      {"real 0.1", binxml::kReal, LE(FloatBits(0.1f), 4), "0.1000000015"},
      {"real infinity", binxml::kReal, LE(0x7F800000, 4), "INF"},
      {"decimal -5", binxml::kDecimal, DecimalPayload(0, 0, {5}), "-5"},
      {"decimal 100", binxml::kDecimal, DecimalPayload(0, 1, {100}), "100"},
      {"decimal 5, scale 12", binxml::kDecimal, DecimalPayload(12, 1, LE(5, 8)), "0.000000000005"},
      {"decimal 5, scale 3", binxml::kDecimal, DecimalPayload(3, 1, {5}), "0.005"},
      {"decimal 1200, scale 2", binxml::kDecimal, DecimalPayload(2, 1, LE(1200, 4)), "12"},
      {"decimal 12345, scale 2", binxml::kDecimal, DecimalPayload(2, 1, LE(12345, 4)), "123.45"},
      {"decimal 0", binxml::kDecimal, DecimalPayload(2, 1, LE(0, 4)), "0"},
      {"decimal negative zero", binxml::kDecimal, DecimalPayload(2, 0, LE(0, 4)), "-0"},
      {"decimal 10^38 - 1", binxml::kDecimal,
       DecimalPayload(0, 1, Cat({LE(0x098A223FFFFFFFFFull, 8), LE(0x4B3B4CA85A86C47Aull, 8)})),
       "99999999999999999999999999999999999999"},
      {"decimal 2^64, scale 4", binxml::kDecimal, DecimalPayload(4, 1, Cat({LE(0, 8), LE(1, 4)})), "1844674407370955.1616"},
      {"time 12:34:56", binxml::kTime, TimePayload(0, 45296, 0, false), "12:34:56"},
      {"time 12:34:56.7", binxml::kTime, TimePayload(1, 452967, 0, false), "12:34:56.7"},
      {"time 00:00:00.0000005", binxml::kTime, TimePayload(7, 5, 0, false), "00:00:00.0000005"},
      {"time keeps fraction zeros", binxml::kTime, TimePayload(7, 1230000, 0, false), "00:00:00.1230000"},
      {"time fraction 45 at scale 3", binxml::kTime, TimePayload(3, 45, 0, false), "00:00:00.045"},
      {"time 23:30 UTC at +01:00", binxml::kTimeOffset, TimePayload(0, 84600, 60, true), "00:30:00+01:00"},
      {"time 00:10 UTC at -05:30", binxml::kTimeOffset, TimePayload(0, 600, -330, true), "18:40:00-05:30"},
      {"time at +00:00", binxml::kTimeOffset, TimePayload(0, 36000, 0, true), "10:00:00Z"},
      {"time at +14:00", binxml::kTimeOffset, TimePayload(3, 1500, 840, true), "14:00:01.500+14:00"},
      {"time at -1 minute", binxml::kTimeOffset, TimePayload(0, 36000, -1, true), ""},
      {"time at +14:01", binxml::kTimeOffset, TimePayload(0, 36000, 841, true), ""},
      {"date 0001-01-01", binxml::kDate, LE(0, 3), "0001-01-01"},
      {"date 2023-12-31", binxml::kDate, LE(static_cast<uint64_t>(DaysFromCivil(2023, 12, 31)), 3), "2023-12-31"},
      {"date 2024-02-29", binxml::kDate, LE(static_cast<uint64_t>(DaysFromCivil(2024, 2, 29)), 3), "2024-02-29"},
      {"date 1900-03-01", binxml::kDate, LE(static_cast<uint64_t>(DaysFromCivil(1900, 3, 1)), 3), "1900-03-01"},
      {"date at +01:00", binxml::kDateOffset, DatePayload(DaysFromCivil(2024, 2, 29), 60), "2024-03-01+01:00"},
      {"date at -01:00", binxml::kDateOffset, DatePayload(DaysFromCivil(2024, 2, 29), -60), "2024-02-29-01:00"},
      {"date at -14:00", binxml::kDateOffset, DatePayload(DaysFromCivil(2024, 2, 29), -840), "2024-02-29-14:00"},
      {"date at Z", binxml::kDateOffset, DatePayload(DaysFromCivil(2023, 12, 31), 0), "2023-12-31Z"},
      {"date of a new year at +05:00", binxml::kDateOffset, DatePayload(DaysFromCivil(2023, 12, 31), 300), "2024-01-01+05:00"},
      {"date at -1 minute", binxml::kDateOffset, DatePayload(DaysFromCivil(2024, 2, 29), -1), ""},
  };
  // Typed also checks the number of bytes used, so the rows expecting "" show that an offset that
  // cannot be written still has its whole payload consumed.
  for (const TypedCase& c : cases) EXPECT_EQ(Typed(c.token, c.payload), c.text) << c.what;
}

TEST(BinaryXmlValues, DamagedPayloads) {
  // A scale no server writes still gives a text.
  EXPECT_EQ(Typed(binxml::kTime, TimePayload(60, 5, 0, false)), "00:00:00.0000005");
  // Scales 60 and 255 both read as scale 7, so a count of 5 is 0.0000005 seconds. The offset of 0
  // adds the "Z".
  EXPECT_EQ(Typed(binxml::kTimeOffset, TimePayload(255, 5, 0, true)), "00:00:00.0000005Z");
  // Decimal lengths too short for their fields.
  EXPECT_EQ(Typed(binxml::kDecimal, {0}), "0");
  // A length of 2 covers the precision and the scale but leaves no room for a sign or a magnitude.
  EXPECT_EQ(Typed(binxml::kDecimal, {2, 1, 200}), "0");
  // Sixteen bytes of 0xFF are 2^128 - 1, which has 39 digits. The length 255 is 3 + 252, and Typed
  // checks that the ignored bytes are passed over too.
  EXPECT_EQ(Typed(binxml::kDecimal, Cat({{255, 0, 0, 1}, Bytes(252, 0xFF)})).size(), 39u);  // wider than 16 bytes: 16 count
  // Payloads running past the value.
  EXPECT_EQ(Typed(binxml::kReal, {1, 2, 3}), "<cut>");
  // The length asks for five bytes and two are there.
  EXPECT_EQ(Typed(binxml::kDecimal, {5, 1, 1}), "<cut>");
  // At scale 1 the payload needs 1 + 5 + 3 = 9 bytes, and this one has eight.
  EXPECT_EQ(Typed(binxml::kTime, {1, 0, 0, 0, 0, 0, 0, 0}), "<cut>");
  // One byte short of the eleven that DatePayload builds.
  EXPECT_EQ(Typed(binxml::kDateOffset, Bytes(10, 0)), "<cut>");
  // 0x11 is the token for text, not for a typed value, so it is refused whatever follows.
  EXPECT_EQ(Typed(0x11, {0, 0, 0, 0}), "<cut>");
  std::u16string out;
  size_t next = 0;
  // Starting at offset 3 of a three-byte value leaves nothing to read. The bytes before the start
  // must not be taken for the date.
  EXPECT_FALSE(FormatBinaryXmlValue(binxml::kDate, Bytes{1, 2, 3}, 3, out, next));
}

// With 200000 elements open at once, a decoder that called itself for each level would be likely
// to exhaust the stack.
TEST(BinaryXml, DeepNestingUsesNoStack) {
  Xml deep;
  deep.Name(u"d").NewElement(1);
  const int depth = 200000;
  // Starts at 1 because NewElement has already opened the first level; the loop of End calls below
  // closes all of them.
  for (int i = 1; i < depth; ++i) deep.Element(1);
  for (int i = 0; i < depth; ++i) deep.End();
  std::string xml = Decode(deep.bytes());
  // Each level adds "<d>" and "</d>", seven characters.
  EXPECT_EQ(xml.size(), static_cast<size_t>(depth) * 7);
  EXPECT_EQ(xml.substr(0, 6), "<d><d>");
  EXPECT_EQ(xml.substr(xml.size() - 8), "</d></d>");
}

TEST(BinaryXml, OutputStopsAtItsLimit) {
  // One long name, started over and over: every two bytes write 4000 units.
  Xml amplified;
  // The name is stored once, but each later two-byte Element(1) writes it again. Without a limit,
  // the 50000 starts would produce over 200 million units.
  amplified.Name(std::u16string(4000, u'n')).NewElement(1);
  for (int i = 0; i < 50000; ++i) amplified.Element(1);
  BinaryXmlLimits limits;
  BinaryXmlEnd end;
  std::u16string xml = DecodeBinaryXml(amplified.bytes(), &end, limits);
  EXPECT_EQ(end, BinaryXmlEnd::kOutputLimit);
  // The limit grows with the size of the input, and the output must reach it exactly, not merely
  // stay below it.
  EXPECT_EQ(xml.size(), limits.outputBase + limits.outputPerByte * amplified.bytes().size());

  BinaryXmlLimits small{100, 0, 1000};
  xml = DecodeBinaryXml(Xml().Text(std::u16string(1000, u'a')).bytes(), &end, small);
  EXPECT_EQ(end, BinaryXmlEnd::kOutputLimit);
  // The full text would take 8000 units. 100 is not a multiple of eight, so the cut falls inside a
  // character reference: at this limit the output is not rounded to whole pieces.
  EXPECT_EQ(xml.size(), 100u);
}

TEST(BinaryXml, RandomAndTruncatedValuesEnd) {
  Bytes document = Xml()
                       .Name(u"root").NewElement(1)
                       .Name(u"id").NewAttribute(2).Text(u"42").EndAttributes()
                       .Comment(u"c'mon").Name(u"t").Pi(0, u"data")
                       .Name(u"v").NewElement(4).Raw({0x87, 5, 10, 2, 1, 0x39, 0x30}).End()
                       .Name(u"w").NewElement(5).Raw(Cat({{0x7A, 0}, LE(84600, 3), Bytes(3, 0), LE(60, 2)})).End()
                       .Token(0xEA).Raw({1, 0})
                       .Text(u"tail \U0001F600").End()
                       .bytes();
  // The names are numbered root 1, id 2, t 3, v 4 and w 5, because the instruction's target takes
  // a place in the name table too. In v, the bytes 0x39 0x30 are 12345, at scale 2 "123.45".
  std::string whole = Decode(document);
  EXPECT_EQ(whole,
            "<root id=\"&#x0034;&#x0032;\"><!--c'mon--><?t data?><v>123.45</v><w>00:30:00+01:00</w>"
            "&#x0074;&#x0061;&#x0069;&#x006c;&#x0020;&#x1f600;</root>");
  BinaryXmlLimits limits;
  // Every cut of the document still has its markup closed: as many "<" as ">", and the
  // root's end at the end once the root has started.
  for (size_t n = 0; n <= document.size(); ++n) {
    // Runs from the empty value to the whole document, so cuts fall in the header, inside lengths,
    // in names and in typed payloads.
    std::string xml = Decode(Bytes(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(n)));
    // Counting works because the document has no angle brackets in its own text, comment or
    // instruction data, so each one counted comes from markup.
    EXPECT_EQ(std::count(xml.begin(), xml.end(), '<'), std::count(xml.begin(), xml.end(), '>')) << n << " " << xml;
    if (!xml.empty()) {
      EXPECT_EQ(xml.substr(xml.size() - 7), "</root>") << n;
    }
  }
  // A fixed seed gives the same 4000 values in each run, so a failing round can be repeated.
  std::mt19937 random(2024);
  for (int round = 0; round < 4000; ++round) {
    // Odd rounds damage the real document, which reaches deep into the token handling; even rounds
    // put random bytes after a good header. The flips start at index 5 to leave that header
    // intact.
    Bytes value = round % 2 ? document : Xml().bytes();
    size_t extra = random() % 200;
    if (round % 2) {
      // Flip a few bytes of the real document.
      for (int k = 0; k < 3; ++k) value[5 + random() % (value.size() - 5)] = static_cast<uint8_t>(random());
    } else {
      for (size_t i = 0; i < extra; ++i) value.push_back(static_cast<uint8_t>(random()));
    }
    // Cutting comes last and may remove anything up to the whole value, header included.
    value.resize(random() % (value.size() + 1));
    std::u16string xml = DecodeBinaryXml(value);
    // What random input decodes to is not compared with anything. Each round has to return and
    // keep its output within the limit for the size after the cut.
    EXPECT_LE(xml.size(), limits.outputBase + limits.outputPerByte * value.size());
  }
}

}  // namespace
