// The walk over a large value's tree of text-page records, on built pages: record kinds,
// value order, text decoding, NULL markers, and damaged trees that must end and be logged.
#include <gtest/gtest.h>

#include <cstring>

#include "lob/lob_pages.h"

namespace {

using namespace lob_test;

struct Built {
  testing_support::ScratchFolder folder;
  std::filesystem::path path = folder.Path() / "lob.mdf";
};

TEST(LargeValueWalk, SmallRootReadsAsSingleByteOrUtf16ByTheReadMode) {
  Built built;
  LobFile file;
  LobLink root = file.Add(3, SmallRoot(Bytes("ab\0cd")));
  LobLink five = file.Add(3, SmallRoot(Bytes("hello")));
  file.Write(built.path);
  ToolOnFile t(built.path);
  t.tool.m_nLobReadMode = 0;
  EXPECT_EQ(t.tool.ReadLobText(Offset(five), five.slot, 1, 0, 0), u"hello");
  // Text ends at its first zero.
  EXPECT_EQ(t.tool.ReadLobText(Offset(root), root.slot, 1, 0, 0), u"ab");
  t.tool.m_nLobReadMode = 1;
  // "hello" read as UTF-16: two whole units, the odd last byte dropped.
  EXPECT_EQ(t.tool.ReadLobText(Offset(five), five.slot, 1, 0, 0), u"\u6568\u6c6c");
  EXPECT_EQ(t.tool.ReadLobText(Offset(five), five.slot, 1, 0, 1), u"hello");
  EXPECT_TRUE(t.events.log.empty());
}

TEST(LargeValueWalk, RootFragmentsComeInLinkOrderAndCollectKeepsTheBytes) {
  Built built;
  LobFile file;
  LobLink c = file.Add(6, DataRecord(Bytes("three")));
  LobLink a = file.Add(4, DataRecord(Bytes("one ")));
  LobLink b = file.Add(5, DataRecord(Bytes("two ")));
  LobLink root = file.Add(3, RootRecord({a, b, c}));
  file.Write(built.path);
  ToolOnFile t(built.path);
  EXPECT_EQ(t.tool.ReadLobText(Offset(root), root.slot, 1, 1, 0), u"one two three");
  EXPECT_EQ(std::string(t.tool.m_arrLobBuffer.begin(), t.tool.m_arrLobBuffer.end()), "one two three");

  // The same bytes into the temporary file.
  std::filesystem::path out = built.folder.Path() / "im.txt";
  ASSERT_TRUE(t.tool.m_hLobTempFile.Create(text::Utf8ToUtf16(out.string())));
  EXPECT_EQ(t.tool.ReadLobToFile(Offset(root), root.slot, 1), u"");
  t.tool.m_hLobTempFile.Close();
  EXPECT_EQ(testing_support::ReadFile(out), "one two three");
}

TEST(LargeValueWalk, DeepAndUnevenTreesKeepValueOrder) {
  // A root with two internal records, each with many fragments: far more links than the
  // 50 after which a queue-based walk would stop following internal records.
  Built built;
  LobFile file(64);
  std::string expected;
  std::vector<LobLink> internals;
  uint32_t page = 10;
  for (int node = 0; node < 2; ++node) {
    std::vector<LobLink> fragments;
    for (int i = 0; i < 40; ++i) {
      std::string part = text::FormatUtf8("[%d.%02d]", node, i);
      expected += part;
      fragments.push_back(file.Add(page + (fragments.size() / 100), DataRecord(Bytes(part))));
    }
    internals.push_back(file.Add(4, InternalRecord(fragments)));
    ++page;
  }
  // A last fragment straight below the root, after the internal records.
  LobLink tail = file.Add(5, DataRecord(Bytes("[end]")));
  expected += "[end]";
  LobLink root = file.Add(3, RootRecord({internals[0], internals[1], tail}, 5, 1));
  file.Write(built.path);
  ToolOnFile t(built.path);
  LobEnd end;
  std::vector<uint8_t> bytes = ReadAll(t.tool, {root}, &end);
  EXPECT_EQ(end, LobEnd::kComplete);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  EXPECT_TRUE(t.events.log.empty()) << t.Log();
}

TEST(LargeValueWalk, NullMarkerGivesNullAndWritesNothing) {
  Built built;
  LobFile file;
  LobLink marker = file.Add(3, NullRecord());
  LobLink root = file.Add(3, RootRecord({marker}));
  file.Write(built.path);
  ToolOnFile t(built.path);
  EXPECT_EQ(t.tool.ReadLobText(Offset(marker), marker.slot, 1, 0, 0), u"NULL");
  EXPECT_EQ(t.tool.ReadLobText(Offset(root), root.slot, 1, 0, 0), u"NULL");
  std::filesystem::path out = built.folder.Path() / "im.txt";
  ASSERT_TRUE(t.tool.m_hLobTempFile.Create(text::Utf8ToUtf16(out.string())));
  EXPECT_EQ(t.tool.ReadLobToFile(Offset(marker), marker.slot, 1), u"NULL");
  t.tool.m_hLobTempFile.Close();
  EXPECT_EQ(testing_support::ReadFile(out), "");
}

TEST(LargeValueWalk, DoubleByteCharacterSplitBetweenFragmentsStaysWhole) {
  // 中文 in code page 936 is D6 D0 CE C4; the first fragment ends inside the second character.
  Built built;
  LobFile file;
  LobLink a = file.Add(4, DataRecord({0xD6, 0xD0, 0xCE}));
  LobLink b = file.Add(4, DataRecord({0xC4}));
  LobLink root = file.Add(3, RootRecord({a, b}));
  file.Write(built.path);
  ToolOnFile t(built.path, 53284);  // Chinese_PRC_CI_AS
  EXPECT_EQ(t.tool.ReadLobText(Offset(root), root.slot, 1, 0, 0), u"\u4e2d\u6587");
  // A UTF-16 unit split the same way.
  Built built2;
  LobFile file2;
  LobLink c = file2.Add(4, DataRecord({0x2d, 0x4e, 0x87}));
  LobLink d = file2.Add(4, DataRecord({0x65}));
  LobLink root2 = file2.Add(3, RootRecord({c, d}));
  file2.Write(built2.path);
  ToolOnFile t2(built2.path);
  t2.tool.m_nLobReadMode = 1;
  EXPECT_EQ(t2.tool.ReadLobText(Offset(root2), root2.slot, 1, 0, 0), u"\u4e2d\u6587");
}

// Damaged trees: each case must end, keep the parts that could be read and log the
// damaged link with its file, page and slot.
TEST(LargeValueWalk, DamagedTreesEndAndAreLogged) {
  struct Case {
    const char* name;
    std::string expectedText;
    const char* logged;
  };
  const Case cases[] = {
      {"loop", "ab", "the link to page 3, slot 0 of file lob.mdf comes back to a part already read"},
      {"repeated", "ab", "the link to page 4, slot 0 of file lob.mdf comes back"},
      {"outside", "ab", "the link to page 900, slot 0 of file lob.mdf lies outside the database files"},
      {"not a text page", "ab", "the link to page 7, slot 0 of file lob.mdf does not lead to a text page"},
      {"no record", "ab", "the link to page 4, slot 9 of file lob.mdf names no record"},
      {"other file", "ab", "the link to page 4, slot 0 of file 3 lies outside the database files"},
  };
  for (const Case& c : cases) {
    Built built;
    LobFile file;
    LobLink a = file.Add(4, DataRecord(Bytes("a")));
    LobLink b = file.Add(5, DataRecord(Bytes("b")));
    std::string name = c.name;
    std::vector<LobLink> links = {a, b};
    if (name == "loop") {
      // The root's own address comes back in its internal record.
      links = {LobLink{6, 1, 0}};
      file.Add(6, InternalRecord({a, b, LobLink{3, 1, 0}}));
    }
    if (name == "repeated") links = {a, b, a};
    if (name == "outside") links = {a, LobLink{900, 1, 0}, b};
    if (name == "not a text page") {
      file.Builder(7, 0x0101).AddRecord(DataRecord(Bytes("x")));
      links = {a, LobLink{7, 1, 0}, b};
    }
    if (name == "no record") links = {a, LobLink{4, 1, 9}, b};
    if (name == "other file") links = {a, LobLink{4, 3, 0}, b};
    LobLink root = file.Add(3, RootRecord(links));
    file.Write(built.path);
    ToolOnFile t(built.path);
    EXPECT_EQ(Utf8(t.tool.ReadLobText(Offset(root), root.slot, 1, 0, 0)), c.expectedText) << c.name;
    ASSERT_EQ(t.events.log.size(), 1u) << c.name << "\n" << t.Log();
    std::string line = t.events.log[0];
    EXPECT_EQ(line.rfind("Large value at page 3, slot 0 of file lob.mdf: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << c.name << ": " << line;
  }
}

TEST(LargeValueWalk, FileWalkEndsAtAPageOutsideTheFile) {
  Built built;
  LobFile file;
  LobLink a = file.Add(4, DataRecord(Bytes("a")));
  LobLink b = file.Add(5, DataRecord(Bytes("b")));
  LobLink root = file.Add(3, RootRecord({a, LobLink{900, 1, 0}, b}));
  file.Write(built.path);
  ToolOnFile t(built.path);
  std::filesystem::path out = built.folder.Path() / "im.txt";
  ASSERT_TRUE(t.tool.m_hLobTempFile.Create(text::Utf8ToUtf16(out.string())));
  EXPECT_EQ(t.tool.ReadLobToFile(Offset(root), root.slot, 1), u"");
  t.tool.m_hLobTempFile.Close();
  EXPECT_EQ(testing_support::ReadFile(out), "a");
  ASSERT_EQ(t.events.log.size(), 1u);
  EXPECT_NE(t.events.log[0].find("the value ends there"), std::string::npos);
}

TEST(LargeValueWalk, ALoopOfRootsEndsAfterEachRecordWasReadOnce) {
  // Two internal records that link to each other and to one fragment each: without the
  // record memory the walk would go round until its part limit.
  Built built;
  LobFile file;
  LobLink a = file.Add(5, DataRecord(Bytes("a")));
  LobLink b = file.Add(5, DataRecord(Bytes("b")));
  file.Add(3, InternalRecord({a, LobLink{4, 1, 0}}));  // page 3 slot 0
  file.Add(4, InternalRecord({b, LobLink{3, 1, 0}}));  // page 4 slot 0
  file.Write(built.path);
  ToolOnFile t(built.path);
  LobEnd end;
  std::vector<uint8_t> bytes = ReadAll(t.tool, {LobLink{3, 1, 0}}, &end);
  EXPECT_EQ(end, LobEnd::kComplete);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ab");
  ASSERT_EQ(t.events.log.size(), 1u);
}

TEST(LargeValueWalk, TextIsCutAtItsPartLimitAndLogged) {
  Built built;
  LobFile file;
  std::vector<LobLink> parts;
  for (int i = 0; i < 6; ++i) parts.push_back(file.Add(4 + i, DataRecord(Bytes(std::string(1, char('a' + i))))));
  LobLink root = file.Add(3, RootRecord(parts));
  file.Write(built.path);
  ToolOnFile t(built.path);
  LobWalkOptions options;
  options.recordLimit = 4;  // the root and three fragments
  LobEnd end;
  std::vector<uint8_t> bytes = ReadAll(t.tool, {root}, &end, options);
  EXPECT_EQ(end, LobEnd::kCut);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
  ASSERT_EQ(t.events.log.size(), 1u);
  EXPECT_NE(t.events.log[0].find("longer than 4 parts"), std::string::npos);
}

TEST(LargeValueWalk, RecordsRunningPastTheirPageAreClipped) {
  Built built;
  LobFile file;
  LobLink a = file.Add(4, DataRecord(Bytes("a")));
  // A root whose link count claims far more links than its page holds.
  std::vector<uint8_t> root = RootRecord({a});
  root[16] = 0xFF;
  root[17] = 0xFF;
  LobLink r = file.Add(3, root);
  // A fragment whose length runs past the page.
  std::vector<uint8_t> data = DataRecord(Bytes("z"));
  data[2] = 0xFF;
  data[3] = 0xFF;
  LobLink d = file.Add(5, data);
  file.Write(built.path);
  ToolOnFile t(built.path);
  LobEnd end;
  std::vector<uint8_t> bytes = ReadAll(t.tool, {r}, &end);
  EXPECT_EQ(end, LobEnd::kComplete);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_FALSE(t.events.log.empty());
  std::vector<uint8_t> clipped = ReadAll(t.tool, {d});
  EXPECT_EQ(clipped.size(), 8192u - 96u - 14u);
}

TEST(LargeValueWalk, StopRequestEndsTheWalkWithEmptyText) {
  Built built;
  LobFile file;
  LobLink a = file.Add(4, DataRecord(Bytes("a")));
  LobLink root = file.Add(3, RootRecord({a}));
  file.Write(built.path);
  ToolOnFile t(built.path);
  t.app.m_bAbortTask = 1;
  EXPECT_EQ(t.tool.ReadLobText(Offset(root), root.slot, 1, 0, 0), u"");
  EXPECT_GE(t.events.taskFinished, 1);
}

TEST(LargeValueWalk, TheCallersTornBitsArePutBack) {
  Built built;
  LobFile file;
  LobLink a = file.Add(4, DataRecord(Bytes("a")));
  file.Builder(4).ProtectWithTornBits(1);
  file.Write(built.path);
  ToolOnFile t(built.path);
  const uint8_t mine[4] = {9, 8, 7, 6};
  std::memcpy(t.app.m_byTornBits, mine, 4);
  EXPECT_EQ(t.tool.ReadLobText(Offset(a), a.slot, 1, 0, 0), u"a");
  EXPECT_EQ(std::memcmp(t.app.m_byTornBits, mine, 4), 0);
}

TEST(LargeValueWalk, PointerLinksFollowTheHead) {
  std::vector<uint8_t> root(40, 0);
  root[0] = 4;
  for (size_t i = 0; i < 2; ++i) {
    root[16 + 12 * i] = static_cast<uint8_t>(10 + i);
    root[20 + 12 * i] = 1;
    root[22 + 12 * i] = static_cast<uint8_t>(i);
  }
  std::vector<LobLink> links = OffRowPointerWalk(root.data(), root.size(), 16);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], (LobLink{10, 1, 0}));
  EXPECT_EQ(links[1], (LobLink{11, 1, 1}));
  EXPECT_TRUE(OffRowPointerWalk(root.data(), 8, 8).empty());
  EXPECT_EQ(OffRowPointerWalk(root.data(), 16, 8).size(), 1u);
}

}  // namespace
