/*
 * Converts text between UTF-16 in memory and UTF-8, UTF-16LE or Windows code page bytes, and
 * formats, trims and compares it. The functions that return a string are mostly thin wrappers
 * around a worker that appends to, or refills, the caller's string. Code page decoding branches by
 * number: 65001 goes to the UTF-8 decoder, unknown numbers become 1252, double-byte pages go
 * through an iconv converter kept per thread, and single-byte pages use lookup tables shared by
 * all threads and built under a lock. Encoding opens a converter of its own for each call.
 */
#include "platform/text.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace text {

namespace {

// Tries a stack buffer first and formats a second time only when the result is too long. vsnprintf
// uses up the va_list it reads, so the first pass works on a copy and leaves `args` for the
// second. A result of 255 bytes still fits beside its terminator; 256 takes the second pass.
std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // A formatting error gives an empty string.
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  // The extra byte takes the terminator that vsnprintf writes; the resize below cuts it off again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(n);
  return out;
}


}  // namespace

// Example: U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give 0xD83D and its low ten bits
// 0x200 give 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// The text is formatted as bytes and decoded afterwards, so a precision such as %.3s counts bytes
// and may cut a character, which then arrives as U+FFFD.
std::u16string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return Utf8ToUtf16(s);
}

std::string FormatUtf8(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return s;
}

// The lead byte tells how many continuation bytes follow, and each of those adds six bits: E2 82
// AC gives 0x02, then 0x82, then 0x20AC. A three-byte surrogate form is let through as that
// surrogate, which is what makes the output of Utf16ToWtf8 come back whole.
std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit and four bytes give two.
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // A cut-off or broken sequence becomes one U+FFFD and decoding goes on after it.
    size_t k = 1;
    for (; k <= extra; ++k) {
      if (i + k >= in.size()) break;
      unsigned char cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // `k` stopped at the byte that did not fit, and that byte is read again as a new start: E2 82
    // 41 gives U+FFFD and then "A".
    if (k <= extra) { out.push_back(0xFFFD); i += k; continue; }
    AppendCodePoint(out, cp);
    i += extra + 1;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  AppendUtf8(in, out);
  return out;
}

namespace {

// Declared ahead because the two public functions below use it before its body.
void AppendUtf8Units(std::u16string_view in, std::string& out, bool keepLoneSurrogates);

}  // namespace

void AppendUtf8(std::u16string_view in, std::string& out) { AppendUtf8Units(in, out, false); }

std::string Utf16ToWtf8(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  AppendUtf8Units(in, out, true);
  return out;
}

namespace {

void AppendUtf8Units(std::u16string_view in, std::string& out, bool keepLoneSurrogates) {
  // Room for the worst case first, then plain stores: this runs for every exported value.
  size_t start = out.size();
  // No unit needs more than three bytes. The string is not resized again until the loop is over,
  // so `p` stays valid.
  out.resize(start + in.size() * 3);
  char* p = out.data() + start;
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
      continue;
    }
    // The bound on `i + 1` comes before the look at the next unit, so a high surrogate at the very
    // end counts as lone. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A lone surrogate
    // that is to be kept falls through to the three-byte form.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000 && !keepLoneSurrogates) {
      cp = 0xFFFD;  // a lone surrogate cannot be written as UTF-8
    }
    if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Two UTF-16 units became four bytes: within the room of six.
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Gives back the room that was not used; what `out` held before the call stays in front.
  out.resize(static_cast<size_t>(p - out.data()));
}

}  // namespace

std::u16string FromUtf16Le(const uint8_t* bytes, size_t byteCount) {
  std::u16string out(byteCount / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return out;
}

void AppendUtf16Le(std::u16string_view utf16, std::string& out) {
  size_t start = out.size();
  out.resize(start + 2 * utf16.size());
  char* p = out.data() + start;
  for (char16_t c : utf16) {
    *p++ = static_cast<char>(c & 0xFF);
    *p++ = static_cast<char>(c >> 8);
  }
}

std::u16string FromUtf16LeUntilZero(const uint8_t* bytes, size_t byteCount) {
  std::u16string out;
  FromUtf16LeUntilZeroInto(bytes, byteCount, out);
  return out;
}

// Replaces what `out` held. It is sized for the whole input first and cut at the zero, so the loop
// stores by index instead of growing the string.
void FromUtf16LeUntilZeroInto(const uint8_t* bytes, size_t byteCount, std::u16string& out) {
  size_t n = byteCount / 2;
  out.resize(n);
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (c == 0) {
      out.resize(i);
      return;
    }
    out[i] = c;
  }
}

// Nothing found means the string is empty or made up of `chars` alone; both give an empty result.
std::u16string TrimRight(std::u16string_view s, std::u16string_view chars) {
  size_t end = s.find_last_not_of(chars);
  return end == std::u16string_view::npos ? std::u16string() : std::u16string(s.substr(0, end + 1));
}

std::u16string TrimLeft(std::u16string_view s, std::u16string_view chars) {
  size_t start = s.find_first_not_of(chars);
  return start == std::u16string_view::npos ? std::u16string() : std::u16string(s.substr(start));
}

std::u16string Trim(std::u16string_view s, std::u16string_view chars) {
  // The string TrimRight returns lives until the end of this expression, so TrimLeft's view of it
  // stays valid.
  return TrimLeft(TrimRight(s, chars), chars);
}

// One unit gives one unit, so folding keeps the length, which EqualsNoCase and ToLower build on.
// Surrogates and units outside the ranges below come back unchanged.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // 0xD7 is the multiplication sign, which has no lower case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs upper/lower on even/odd code points, with a shifted run.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    // The lower case of this letter lies outside the block, in Latin-1.
    if (c == 0x178) return 0xFF;
    // Here the even code point is the upper case: 0x100 gives 0x101. Without the exclusions 0x130
    // would become 0x131 and 0x138 would become 0x139, which are different letters.
    if (c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) return (c & 1) ? c : static_cast<char16_t>(c + 1);
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  // These capitals lie 80 below their small letters, not 32: 0x401 gives 0x451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

// Orders by the value of the folded units, not by the rules of a language. When one string begins
// with the other, the shorter comes first: "ab" before "ABC".
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EndsWithNoCase(std::u16string_view s, std::u16string_view suffix) {
  // The length check comes first because the subtraction would wrap for a suffix longer than `s`.
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = FoldCase(c);
  return out;
}

// ---- code pages -------------------------------------------------------------------

std::string CodePageName(unsigned codePage) {
  return "CP" + std::to_string(codePage);
}

// True also for 65001 and for unknown numbers, so the decoders sort those out before they rely on
// it.
bool IsSingleByteCodePage(unsigned codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: return false;
    default: return true;
  }
}

namespace {

bool IsKnownCodePage(unsigned codePage) {
  switch (codePage) {
    case 437: case 850: case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
      return true;
    default:
      return false;
  }
}

using ByteTable = std::array<char16_t, 256>;

// One table per single-byte code page, built once through iconv byte by byte, so that a
// combining byte (1255, 1258) maps to itself as Windows maps it, and decoding is a lookup.
const ByteTable& SingleByteTable(unsigned codePage) {
  // The lock covers both the lookup and the building, so a second thread waits for a finished
  // table. A table is not changed or removed afterwards, and map entries do not move, so the
  // returned reference can be read without the lock.
  static std::mutex lock;
  static std::map<unsigned, std::unique_ptr<ByteTable>> tables;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = tables[codePage];
  if (slot) return *slot;
  slot = std::make_unique<ByteTable>();
  iconv_t cd = iconv_open("UTF-16LE", CodePageName(codePage).c_str());
  for (unsigned b = 0; b < 256; ++b) {
    char16_t mapped = static_cast<char16_t>(b);  // Windows' own answer for undefined bytes
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // Back to the initial state, so that a byte is not combined with the one before it.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(b);
      char outBuf[16];
      char* inPtr = &in;
      size_t inLeft = 1;
      char* outPtr = outBuf;
      size_t outLeft = sizeof outBuf;
      size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      // A converter may hold a base letter back in case a combining mark follows; this call makes
      // it write the letter out.
      if (r != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      if (r != static_cast<size_t>(-1) && outPtr - outBuf >= 2)
        mapped = static_cast<char16_t>(static_cast<uint8_t>(outBuf[0]) | (static_cast<uint8_t>(outBuf[1]) << 8));
    }
    (*slot)[b] = mapped;
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return *slot;
}

// The converter is kept per thread because it carries state that two threads must not share. It
// stays open between calls and is replaced when the code page changes.
std::u16string DecodeDoubleByte(unsigned codePage, const uint8_t* bytes, size_t n) {
  struct Converter {
    unsigned codePage = 0;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    ~Converter() { if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd); }
  };
  thread_local Converter conv;
  if (conv.codePage != codePage || conv.cd == reinterpret_cast<iconv_t>(-1)) {
    if (conv.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(conv.cd);
    conv.cd = iconv_open("UTF-16LE", CodePageName(codePage).c_str());
    conv.codePage = codePage;
  }
  // This does not come back here: 1252 is a single-byte page and is decoded by table.
  if (conv.cd == reinterpret_cast<iconv_t>(-1)) return DecodeCodePage(1252, bytes, n);
  // Clears what an earlier call may have left in the converter.
  iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);

  std::u16string out;
  std::vector<char> buffer(n * 4 + 16);
  char* inPtr = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
  size_t inLeft = n;
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(conv.cd, &inPtr, &inLeft, &outPtr, &outLeft);
    size_t produced = (outPtr - buffer.data()) / 2;
    for (size_t i = 0; i < produced; ++i)
      out.push_back(static_cast<char16_t>(static_cast<uint8_t>(buffer[2 * i]) | (static_cast<uint8_t>(buffer[2 * i + 1]) << 8)));
    if (r != static_cast<size_t>(-1)) break;
    // The buffer was full. Its units are already in `out` and `inPtr` has moved on, so the next
    // round goes on from there with the buffer empty.
    if (errno == E2BIG) continue;
    // An undefined or cut-off sequence: Windows writes its default character and goes on.
    out.push_back(u'?');
    // Skips one byte, not a pair, so the byte after a bad lead byte gets its own chance to start a
    // character.
    ++inPtr;
    --inLeft;
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

std::u16string DecodeCodePage(unsigned codePage, const uint8_t* bytes, size_t n) {
  // Must come before the check below, which does not know 65001 and would turn it into 1252.
  if (codePage == 65001) return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), n));
  if (!IsKnownCodePage(codePage)) codePage = 1252;
  if (!IsSingleByteCodePage(codePage)) return DecodeDoubleByte(codePage, bytes, n);
  const ByteTable& table = SingleByteTable(codePage);
  std::u16string out(n, u'\0');
  for (size_t i = 0; i < n; ++i) out[i] = table[bytes[i]];
  return out;
}

void DecodeCodePageInto(unsigned codePage, const uint8_t* bytes, size_t n, std::u16string& out) {
  if (codePage == 65001 || !IsKnownCodePage(codePage) || !IsSingleByteCodePage(codePage)) {
    out = DecodeCodePage(codePage, bytes, n);
    return;
  }
  // The table of the last code page this thread used, without the lock of the lookup.
  thread_local unsigned cachedCodePage = 0;
  // May be kept for the life of the thread, since the tables stay in place once built.
  thread_local const ByteTable* cachedTable = nullptr;
  if (cachedCodePage != codePage || !cachedTable) {
    cachedTable = &SingleByteTable(codePage);
    cachedCodePage = codePage;
  }
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = (*cachedTable)[bytes[i]];
}

std::u16string DecodeCodePage(unsigned codePage, std::string_view bytes) {
  return DecodeCodePage(codePage, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::u16string DecodeCodePageUntilZero(unsigned codePage, const uint8_t* bytes, size_t n) {
  std::u16string out;
  DecodeCodePageUntilZeroInto(codePage, bytes, n, out);
  return out;
}

void DecodeCodePageUntilZeroInto(unsigned codePage, const uint8_t* bytes, size_t n, std::u16string& out) {
  // An empty input may come with a null pointer, which memchr must not be given.
  const void* zero = n ? std::memchr(bytes, 0, n) : nullptr;
  if (zero) n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
  DecodeCodePageInto(codePage, bytes, n, out);
}

// Units are converted one at a time, so a refusal costs one '?' and leaves its neighbours alone; a
// surrogate pair becomes two.
std::string EncodeCodePage(unsigned codePage, std::u16string_view s) {
  if (!IsKnownCodePage(codePage)) codePage = 1252;
  iconv_t cd = iconv_open(CodePageName(codePage).c_str(), "UTF-16LE");
  // When iconv does not offer the code page, the text comes out as UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return Utf16ToUtf8(s);
  std::string out;
  std::vector<char> buffer(16);
  for (char16_t c : s) {
    char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    char* inPtr = in;
    size_t inLeft = 2;
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      out.push_back('?');
      // Drops what the refused unit may have left in the converter, so that the next one starts
      // afresh.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      out.append(buffer.data(), outPtr - buffer.data());
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace text
