// Throughput of the shared value decoders, per call, and of the decimal text against the
// digit-string arithmetic it replaces (the sum of the zero-filled texts of low, middle x
// 2^64 and high x 2^96). Plain timing; run by hand, never as a test.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/values/dates.h"
#include "engine/values/identifiers.h"
#include "engine/values/numbers.h"
#include "platform/text.h"

namespace {

// Calls f with 0 to calls - 1 between two readings of a steady clock and returns the mean time of
// one call in nanoseconds. f must return something that adds to a size_t; the benchmarks return
// the length of the text they made.
template <class F>
double NanosecondsPerCall(size_t calls, F&& f) {
  auto start = std::chrono::steady_clock::now();
  size_t sink = 0;
  for (size_t i = 0; i < calls; ++i) sink += f(i);
  auto end = std::chrono::steady_clock::now();
  // Using the sum here keeps the optimiser from dropping calls whose results nobody reads; at
  // worst it prints an empty line.
  if (sink == 42) std::puts("");
  return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(calls);
}

// Reads 17 bytes: b[0] is the sign (1 for positive, anything else gets a minus), b[1] to b[8] the
// low 64 bits, b[9] to b[12] the middle 32 and b[13] to b[16] the high 32.
std::u16string DigitStringDecimal(const uint8_t* b, uint8_t precision, uint8_t scale) {
  uint64_t low = 0;
  uint32_t middle = 0, high = 0;
  // The parts are little-endian, so the loops start at the highest byte: 01 02 followed by zeros
  // gives 0x0201, which is 513.
  for (int i = 7; i >= 0; --i) low = low << 8 | b[1 + i];
  for (int i = 3; i >= 0; --i) middle = middle << 8 | b[9 + i], high = high << 8 | b[13 + i];
  std::u16string l = text::Format("%llu", static_cast<unsigned long long>(low));
  std::u16string a = DecimalTextMultiply(text::Format("%u", middle), u"18446744073709551616");
  std::u16string h = DecimalTextMultiply(text::Format("%u", high), u"79228162514264337593543950336");
  // For decimal(38,10) the width is 48, more than the 39 digits a 128-bit number can have, so all
  // three texts get the same length.
  size_t w = precision + scale;
  for (std::u16string* s : {&l, &a, &h})
    if (s->size() < w) s->insert(0, w - s->size(), u'0');
  std::u16string t = DecimalTextAdd(l, DecimalTextAdd(a, h));
  // With scale 2, "0012345" becomes "00123.45"; scale 0 gets no point.
  if (scale) t.insert(t.size() - scale, 1, u'.');
  return b[0] == 1 ? t : u"-" + t;
}

}  // namespace

int main() {
  // The fixed seed gives the same bytes in each run, so timings of different runs compare like
  // with like.
  std::mt19937_64 rng(1);
  const size_t kValues = 4096;
  std::vector<uint8_t> decimals(kValues * 17);
  for (size_t i = 0; i < decimals.size(); ++i) decimals[i] = static_cast<uint8_t>(rng());
  const size_t calls = 2000000;

  double direct = NanosecondsPerCall(calls, [&](size_t i) {
    return StoredDecimalText(&decimals[(i % kValues) * 17], 17, 38, 10).size();
  });
  // A tenth of the calls is enough for the slower method, and since both results are means per
  // call their ratio still holds.
  double digitStrings = NanosecondsPerCall(calls / 10, [&](size_t i) {
    return DigitStringDecimal(&decimals[(i % kValues) * 17], 38, 10).size();
  });
  std::printf("decimal(38,10), 17 bytes: %.0f ns per value; digit-string arithmetic %.1f times as long\n", direct,
              digitStrings / direct);

  std::printf("vardecimal, 17 bytes: %.0f ns per value\n", NanosecondsPerCall(calls, [&](size_t i) {
                return VarDecimalText(&decimals[(i % kValues) * 17], 17).size();
              }));
  std::printf("day count to date: %.0f ns per value\n", NanosecondsPerCall(calls, [&](size_t i) {
                SystemTime parts;
                return DayCountDateText(static_cast<uint32_t>(i % 3652059), false, parts, 40).size();
              }));
  std::printf("datetimeoffset(7): %.0f ns per value\n", NanosecondsPerCall(calls, [&](size_t i) {
                // The largest product, 1999999 x 12345 = 24689987655, is below the modulus, so
                // only the third argument wraps: it runs from 0 to 840 and starts again.
                return DateTimeOffsetText(static_cast<uint32_t>(i % 3652059), static_cast<int64_t>(i) * 12345 % 864000000000,
                                          static_cast<uint16_t>(i % 841), 7)
                    .size();
              }));
  std::printf("uniqueidentifier: %.0f ns per value\n", NanosecondsPerCall(calls, [&](size_t i) {
                return GuidText(&decimals[(i % kValues) * 17]).size();
              }));
  std::printf("SCSU, 17 bytes: %.0f ns per value\n", NanosecondsPerCall(calls, [&](size_t i) {
                return ScsuText(&decimals[(i % kValues) * 17], 17).size();
              }));
  return 0;
}
