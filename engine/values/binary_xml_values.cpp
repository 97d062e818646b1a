/*
 * Turns the typed values inside binary XML (reals, decimals, times and dates) into text. The
 * decoder asks IsBinaryXmlValueToken whether a token belongs here, then calls
 * FormatBinaryXmlValue, which works out the payload size, checks it against the bytes left and
 * only then hands the fields to a text helper. The helpers do not know where the value ends, so
 * that check must stay ahead of them.
 */
#include "engine/values/binary_xml_values.h"

#include <algorithm>
#include <cmath>

#include "engine/rows/approximate_numbers.h"
#include "engine/values/dates.h"
#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

using u128 = unsigned __int128;

constexpr int kMaxOffsetMinutes = 840;
constexpr uint8_t kMaxTimeScale = 7;
constexpr size_t kMaxMagnitudeBytes = 16;

// Goes from the last byte down to the first, so 2C 01 gives 0x012C = 300. The caller must have
// made sure that `count` bytes are there.
uint64_t LittleEndian(const uint8_t* bytes, size_t count) {
  uint64_t v = 0;
  for (size_t i = std::min<size_t>(count, 8); i-- > 0;) v = (v << 8) | bytes[i];
  return v;
}

// -1 minute (0xFFFF) is not an offset: it stands for a value without a zone.
bool OffsetAccepted(int offset) {
  return (offset >= -kMaxOffsetMinutes && offset <= -2) || (offset >= 0 && offset <= kMaxOffsetMinutes);
}

std::u16string ZoneText(int offset) {
  if (offset == 0) return u"Z";
  // The sign is written apart from the magnitude, so -330 gives "-05:30" and -30 keeps its minus
  // as "-00:30".
  int magnitude = std::abs(offset);
  return text::Format("%c%02d:%02d", offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

// The xs:float forms of what a real cannot write as digits.
std::u16string RealText(uint32_t pattern) {
  double d = 0;
  CSinglePrecision(pattern).GetDouble(d);
  if (std::isnan(d)) return u"NaN";
  if (std::isinf(d)) return d < 0 ? u"-INF" : u"INF";
  return RealValueText(d);
}

// Magnitude (up to 16 bytes, little-endian), scale and sign as the shortest decimal text:
// no leading zeros before the units digit, no trailing zeros after the point.
std::u16string DecimalValueText(const uint8_t* magnitude, size_t count, uint8_t scale, bool negative) {
  u128 value = 0;
  for (size_t i = std::min(count, kMaxMagnitudeBytes); i-- > 0;) value = (value << 8) | magnitude[i];
  std::u16string digits;
  do {
    digits.push_back(static_cast<char16_t>(u'0' + static_cast<unsigned>(value % 10)));
    value /= 10;
  } while (value);
  while (digits.size() < static_cast<size_t>(scale) + 1) digits.push_back(u'0');
  std::reverse(digits.begin(), digits.end());
  // The padding above leaves at least one digit before the point: magnitude 5 with scale 2 becomes
  // "005", split into "0" and "05", hence 0.05.
  std::u16string whole = digits.substr(0, digits.size() - scale);
  std::u16string fraction = digits.substr(digits.size() - scale);
  while (!fraction.empty() && fraction.back() == u'0') fraction.pop_back();
  size_t first = whole.find_first_not_of(u'0');
  whole = first == std::u16string::npos ? u"0" : whole.substr(first);
  std::u16string out = negative ? u"-" : u"";
  out += whole;
  if (!fraction.empty()) out += u"." + fraction;
  return out;
}

// A time of day: the count in units of 10^-scale seconds, hours not wrapped; `minuteShift`
// moves hours and minutes (not seconds) around the clock.
std::u16string ClockText(uint64_t count, uint8_t scale, int minuteShift) {
  unsigned digits = std::min(scale, kMaxTimeScale);
  uint64_t unit = 1;
  for (unsigned i = 0; i < digits; ++i) unit *= 10;
  // With scale 3, a count of 45296789 is 45296 seconds and a fraction of 789, written
  // 12:34:56.789.
  uint64_t seconds = count / unit, fraction = count % unit;
  uint64_t hours = seconds / 3600, minutes = seconds % 3600 / 60;
  if (minuteShift != 0) {
    int64_t minute = static_cast<int64_t>((hours % 24) * 60 + minutes) + minuteShift;
    // A remainder takes the sign of its dividend, hence the added 1440: 00:30 shifted by -60 is
    // minute -30, which becomes 1410, or 23:30.
    minute = (minute % 1440 + 1440) % 1440;
    hours = static_cast<uint64_t>(minute / 60);
    minutes = static_cast<uint64_t>(minute % 60);
  }
  std::u16string out = text::Format("%02llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                                    static_cast<unsigned long long>(minutes), static_cast<unsigned long long>(seconds % 60));
  // Padded to the scale's width, as a fraction of 50 at scale 3 means ".050".
  if (fraction != 0) out += text::Format(".%0*llu", static_cast<int>(digits), static_cast<unsigned long long>(fraction));
  return out;
}

std::u16string DateText(int64_t days) {
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  return text::Format("%04lld-%02u-%02u", static_cast<long long>(year), month, day);
}

}  // namespace

// Must name the same tokens as both switches in FormatBinaryXmlValue: one accepted here but
// unknown there would end the decoding as truncated.
bool IsBinaryXmlValueToken(uint8_t token) {
  switch (token) {
    case binxml::kReal:
    case binxml::kDecimal:
    case binxml::kTimeOffset:
    case binxml::kDateOffset:
    case binxml::kTime:
    case binxml::kDate:
      return true;
    default:
      return false;
  }
}

bool FormatBinaryXmlValue(uint8_t token, std::span<const uint8_t> value, size_t position, std::u16string& text,
                          size_t& next) {
  if (position >= value.size()) return false;
  const uint8_t* p = value.data() + position;
  size_t available = value.size() - position;
  size_t size = 0;
  switch (token) {
    case binxml::kReal:
      size = 4;
      break;
    case binxml::kDecimal:
      size = 1 + static_cast<size_t>(p[0]);
      break;
    case binxml::kTime:
      // A scale byte, a count of 3 or 5 bytes, and 3 more bytes that are stepped over unread.
      size = p[0] == 0 ? 7 : 9;
      break;
    case binxml::kTimeOffset:
      size = p[0] == 0 ? 9 : 11;
      break;
    case binxml::kDate:
      size = 3;
      break;
    case binxml::kDateOffset:
      size = 11;
      break;
    default:
      return false;
  }
  // On failure neither `text` nor `next` has been touched.
  if (size > available) return false;
  next = position + size;

  switch (token) {
    case binxml::kReal:
      text = RealText(static_cast<uint32_t>(LittleEndian(p, 4)));
      break;
    case binxml::kDecimal: {
      // Length byte, precision, scale, sign and magnitude; a length too short for a field
      // leaves it zero.
      uint8_t length = p[0];
      uint8_t scale = length >= 2 ? p[2] : 0;
      bool negative = length >= 3 && p[3] == 0;
      text = DecimalValueText(p + 4, length > 3 ? length - 3u : 0, scale, negative);
      break;
    }
    case binxml::kTime:
    case binxml::kTimeOffset: {
      uint8_t scale = p[0];
      size_t width = scale == 0 ? 3 : 5;
      uint64_t count = LittleEndian(p + 1, width);
      if (token == binxml::kTime) {
        text = ClockText(count, scale, 0);
        break;
      }
      // The cast to 16 bits brings back the sign: 0xFFC4 is -60.
      int offset = static_cast<int16_t>(LittleEndian(p + size - 2, 2));
      // A refused offset gives empty text but still counts as success, so the decoder goes on
      // behind the payload.
      text = OffsetAccepted(offset) ? ClockText(count, scale, offset) + ZoneText(offset) : u"";
      break;
    }
    case binxml::kDate:
      text = DateText(static_cast<int64_t>(LittleEndian(p, 3)));
      break;
    case binxml::kDateOffset: {
      // Midnight of 10 March at +02:00 is 22:00 UTC on 9 March, so one day is added; at -05:00 it
      // is 05:00 UTC on the same day, and nothing is.
      int offset = static_cast<int16_t>(LittleEndian(p + 9, 2));
      // A positive zone's midnight lies on the day before in UTC, which is what is stored.
      int64_t days = static_cast<int64_t>(LittleEndian(p + 6, 3)) + (offset > 0 ? 1 : 0);
      text = OffsetAccepted(offset) ? DateText(days) + ZoneText(offset) : u"";
      break;
    }
  }
  return true;
}
