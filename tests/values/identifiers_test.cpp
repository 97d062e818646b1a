/*
 * Checks how 16 stored bytes become GUID text and how SCSU-compressed bytes become UTF-16. Both
 * tables run each sample through the free function and through the CSqlRecoveryTool method, which
 * must agree. The last test calls the window lookup directly, with its own table of redefined
 * windows.
 */
#include "engine/values/identifiers.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/recovery_tool.h"

namespace {

TEST(GuidText, GroupsInStorageOrder) {
  // The first three groups are stored low byte first and the last two in written order: 33 22 11
  // 00 reads 00112233, while 88 99 stays 8899.
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string text;
  } cases[] = {
      {{0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
       u"{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {std::vector<uint8_t>(16, 0), u"{00000000-0000-0000-0000-000000000000}"},
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"{00000001-0000-0000-0000-000000000000}"},
      {std::vector<uint8_t>(16, 0xFF), u"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {{0x0A, 0, 0, 0, 0x0B, 0, 0x0C, 0, 0x0D, 0x0E, 0x0F, 1, 2, 3, 4, 5}, u"{0000000A-000B-000C-0D0E-0F0102030405}"},
  };
  AppState app;
  CSqlRecoveryTool tool(app);
  for (const Case& c : cases) {
    EXPECT_EQ(GuidText(c.bytes.data()), c.text);
    EXPECT_EQ(tool.FormatGuidText(c.bytes.data()), c.text);
    // 32 digits, four hyphens and two braces.
    EXPECT_EQ(c.text.size(), 38u);
  }
}

TEST(ScsuText, SingleByteMode) {
  // A define tag's next byte sets the window's offset in steps of 0x80: 0x08 gives 0x0400, and
  // 0x81 then adds 1 for U+0401. Above 0x67 another 0xAC00 is added, so 0x68 gives 0xE000.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::u16string text;
  } cases[] = {
      {"plain Latin-1", {0x41, 0x42, 0x43}, u"ABC"},
      {"change to window 0", {0x10, 0xE9, 0x41}, u"\u00E9A"},
      {"window 0 last byte loses its offset", {0x41, 0x10, 0xE9}, u"A\u0069"},
      {"final change tag 0x10 gives nothing", {0x12, 0x9F, 0x10}, u"\u041F"},
      {"final change tag 0x11 gives nothing", {0x41, 0x11}, u"A"},
      {"define window 0 at 0x0400", {0x18, 0x08, 0x81}, u"\u0401"},
      {"define window 0 above 0x67", {0x18, 0x68, 0x81}, u"\uE001"},
      {"quote from static window 1", {0x02, 0x41, 0x42}, u"\u00C1B"},
      {"quote from redefined window 1", {0x19, 0x10, 0x02, 0x41, 0x42}, u"\u0841B"},
      {"quote upper half from dynamic window 2", {0x03, 0x90, 0x41}, u"\u0410A"},
      {"quote Unicode", {0x0E, 0x4E, 0x2D, 0x41}, u"\u4E2DA"},
      {"0x80 stays in the lower half", {0x12, 0x80, 0x81}, u"\u0080\u0401"},
      {"byte after a change tag is never a tag", {0x12, 0x05, 0x91}, u"\u0005\u0411"},
      {"zero characters are left out", {0x41, 0x00, 0x42}, u"AB"},
      {"a final 0x10 removes the last character", {0x41, 0x42, 0x12, 0x10}, u"AB"},
      {"window 5 default offset", {0x15, 0xA2, 0xA4, 0x41}, u"\u3062\u3064A"},
      {"define offset byte 0 maps to offset 0", {0x1A, 0x00, 0x85, 0x41}, u"\u0005A"},
      {"then the change tag uses the default", {0x1A, 0x00, 0x12, 0x85, 0x41}, u"\u0405A"},
      {"control bytes 0x0B 0x0C 0x0F are characters", {0x0B, 0x0C, 0x0F}, u"\u000B\u000C\u000F"},
      {"payload past the end stops", {0x41, 0x0E, 0x4E}, u"A"},
      {"quote tag at the end stops", {0x41, 0x42, 0x03}, u"AB"},
      {"define tag at the end stops", {0x41, 0x42, 0x1B}, u"AB"},
  };
  AppState app;
  CSqlRecoveryTool tool(app);
  for (const Case& c : cases) {
    EXPECT_EQ(ScsuText(c.bytes.data(), c.bytes.size()), c.text) << c.what;
    EXPECT_EQ(tool.DecodeScsuText(c.bytes.data(), c.bytes.size()), c.text) << c.what;
  }
  EXPECT_EQ(ScsuText(nullptr, 0), u"");
}

TEST(ScsuText, QuoteRule) {
  // A zero entry means that the window has not been redefined and its default offset applies.
  uint16_t defined[8] = {};
  const uint8_t bytes[] = {0x00, 0x41, 0x80, 0x81};
  EXPECT_EQ(DecodeScsuWindowChar(0x01, bytes, 1, defined), u'\u0041');
  EXPECT_EQ(DecodeScsuWindowChar(0x08, bytes, 1, defined), u'\u3041');  // static window 7
  EXPECT_EQ(DecodeScsuWindowChar(0x08, bytes, 2, defined), u'\u3080');
  // Bytes above 0x80 use the dynamic window, less 0x80: 0xFF00 + 0x81 - 0x80 is U+FF01. 0x80
  // itself still counts with the static window.
  EXPECT_EQ(DecodeScsuWindowChar(0x08, bytes, 3, defined), u'\uFF01');  // dynamic window 7
  // Once redefined, the window's new offset serves both halves: 0x41 gives 0x0841 instead of the
  // static 0x3041.
  defined[7] = 0x0800;
  EXPECT_EQ(DecodeScsuWindowChar(0x08, bytes, 1, defined), u'\u0841');
  EXPECT_EQ(DecodeScsuWindowChar(0x08, bytes, 3, defined), u'\u0801');
}

}  // namespace
