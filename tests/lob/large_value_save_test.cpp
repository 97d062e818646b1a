// A binary value kept on text pages and larger than a statement may hold, saved into the
// recording ODBC driver: it reaches the server whole, through a file the server reads; when
// that file cannot be made, the row is refused and named, never sent with the value empty.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/server/insert_rows.h"
#include "lob/lob_pages.h"
#include "server/server_support.h"
#include "worker/save_run.h"

namespace {

using namespace lob_test;

constexpr size_t kFragments = 2600;
constexpr size_t kFragmentSize = 8000;  // 20.8 MB in all
constexpr size_t kLinksPerRoot = 650;

// Bytes that differ from fragment to fragment, so that a part lost, repeated or moved
// changes the value's hash.
std::vector<uint8_t> FragmentBytes(size_t index) {
  std::vector<uint8_t> bytes(kFragmentSize);
  uint64_t x = 0x9E3779B97F4A7C15ull * (index + 1);
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

std::string SizeAndHash(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

TEST(LargeValueSave, ATwentyMegabyteValueReachesTheServerWholeOrItsRowIsRefusedAndNamed) {
  testing_support::ScratchFolder folder;
  std::filesystem::path database = folder.Path() / "lob.mdf";
  LobFile file(kFragments + kFragments / kLinksPerRoot + 8);
  std::vector<uint8_t> value;
  std::vector<LobLink> fragments;
  for (size_t i = 0; i < kFragments; ++i) {
    std::vector<uint8_t> bytes = FragmentBytes(i);
    value.insert(value.end(), bytes.begin(), bytes.end());
    fragments.push_back(file.Add(static_cast<uint32_t>(3 + i), DataRecord(bytes)));
  }
  // The value's trees, one root per 650 fragments, as an in-row root lists them.
  std::vector<LobLink> roots;
  for (size_t first = 0; first < kFragments; first += kLinksPerRoot) {
    std::vector<LobLink> links(fragments.begin() + first,
                               fragments.begin() + std::min(first + kLinksPerRoot, kFragments));
    roots.push_back(file.Add(static_cast<uint32_t>(3 + kFragments + first / kLinksPerRoot), RootRecord(links)));
  }
  file.Write(database);
  ASSERT_GT(value.size(), CServerRowOutput::kLargestInlineValue);

  struct Case {
    const char* what;
    bool valueFolder;  // a folder for the value's file
  };
  for (const Case& c : {Case{"through a file", true}, Case{"no folder for its file", false}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::path out = folder.Path() / (std::string("out-") + (c.valueFolder ? "file" : "none"));
    std::filesystem::path values = folder.Path() / "values";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(values);
    ToolOnFile t(database);
    t.app.m_strOdbcDriver = text::Utf8ToUtf16(MENDARO_RECORDING_ODBC);
    t.app.m_strOdbcOptions = u"Output={" + text::Utf8ToUtf16(out.string()) + u"}";
    t.app.m_strServer = u"anywhere";
    t.tool.m_pConnection = t.tool.m_fnCreateConnection();
    t.tool.m_pConnection->Open(t.tool.DestinationTarget(u"Recovered_lob"));
    t.tool.m_strLobTempFile = c.valueFolder ? text::Utf8ToUtf16((values / "im.txt").string()) : u"";

    StructTableInfo table;
    table.m_strName = u"[dbo].[Blobs]";
    table.m_strDisplayName = u"dbo.Blobs";
    server_test::AddColumn(table, u"Id", 56);
    server_test::AddColumn(table, u"Data", 165);
    RecordPlan plan;
    plan.table = &table;
    for (const StructColumnInfo& column : table.m_pColumns) plan.columns.push_back({&column});
    ColumnValue id;
    id.text = u"7";
    ColumnValue data;
    data.links = roots;
    bool taken = false;
    int64_t refused = 0;
    {
      CServerRowOutput output(t.tool, table);
      taken = output.WriteRow(plan, {id, data});
      refused = output.RefusedRows();
    }
    t.tool.m_pConnection->Close();

    std::vector<worker_test::RecordedConnection> connections = worker_test::ReadRecordedConnections(out);
    ASSERT_EQ(connections.size(), 1u);
    std::vector<std::string> inserts;
    std::vector<std::string> reads;
    for (size_t i = 0; i < connections[0].statements.size(); ++i)
      if (connections[0].statements[i].rfind("insert into [dbo].[Blobs] ", 0) == 0) {
        inserts.push_back(connections[0].statements[i]);
        reads = connections[0].bulkReads[i];
      }
    if (c.valueFolder) {
      EXPECT_TRUE(taken);
      EXPECT_EQ(refused, 0);
      ASSERT_EQ(inserts.size(), 1u);
      EXPECT_NE(inserts[0].find("values (7,(select BulkColumn from OPENROWSET(BULK '"), std::string::npos) << inserts[0];
      // What the server read is the value, byte for byte; the file is gone after the row.
      EXPECT_EQ(reads, std::vector<std::string>{SizeAndHash(value)});
      EXPECT_TRUE(std::filesystem::is_empty(values));
      EXPECT_EQ(t.Log().find("cannot be sent"), std::string::npos) << t.Log();
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(refused, 1);
      EXPECT_TRUE(inserts.empty()) << inserts[0].substr(0, 200);
      EXPECT_NE(t.Log().find("The value of column Data of dbo.Blobs in row 1 cannot be sent: there is no folder for its file"),
                std::string::npos)
          << t.Log();
    }
  }
}

}  // namespace
