// Synthetic text pages for the large-value tests: the records of a value's tree (roots,
// internal records, data fragments, NULL markers) as SQL Server lays them out, and a
// data file of such pages with a recovery tool on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/page_builder.h"
#include "rows/rows_test_support.h"

namespace lob_test {

using testing_support::PutLE;

constexpr uint16_t kTextMixPageWord = 0x0301;
constexpr uint16_t kTextTreePageWord = 0x0401;

// Status, length, blob id and type: the first 14 bytes of every text-page record.
inline std::vector<uint8_t> RecordHeader(uint16_t type) {
  std::vector<uint8_t> r = {0x08, 0x00, 0, 0};
  PutLE(r, 0x07d10000, 8);
  PutLE(r, type, 2);
  return r;
}

inline std::vector<uint8_t> Finish(std::vector<uint8_t> r) {
  r[2] = static_cast<uint8_t>(r.size());
  r[3] = static_cast<uint8_t>(r.size() >> 8);
  return r;
}

inline std::vector<uint8_t> DataRecord(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> r = RecordHeader(3);
  r.insert(r.end(), bytes.begin(), bytes.end());
  return Finish(r);
}

inline std::vector<uint8_t> SmallRoot(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> r = RecordHeader(0);
  PutLE(r, bytes.size(), 2);
  PutLE(r, 0, 4);
  r.insert(r.end(), bytes.begin(), bytes.end());
  return Finish(r);
}

inline std::vector<uint8_t> NullRecord() {
  std::vector<uint8_t> r = RecordHeader(8);
  r.resize(84, 0);
  return Finish(r);
}

inline void PutLink(std::vector<uint8_t>& r, const LobLink& link) {
  PutLE(r, link.page, 4);
  PutLE(r, link.fileId, 2);
  PutLE(r, link.slot, 2);
}

// A root (type 4 or 5): links every 12 bytes from 28, each after a 4-byte size.
inline std::vector<uint8_t> RootRecord(const std::vector<LobLink>& links, uint16_t type = 5, uint16_t level = 0) {
  std::vector<uint8_t> r = RecordHeader(type);
  PutLE(r, 5, 2);
  PutLE(r, links.size(), 2);
  PutLE(r, level, 2);
  PutLE(r, 0, 4);
  for (size_t i = 0; i < links.size(); ++i) {
    PutLE(r, 8040 * (i + 1), 4);
    PutLink(r, links[i]);
  }
  return Finish(r);
}

// An internal record (type 2): links every 16 bytes from 28, each after an 8-byte offset.
inline std::vector<uint8_t> InternalRecord(const std::vector<LobLink>& links) {
  std::vector<uint8_t> r = RecordHeader(2);
  PutLE(r, 501, 2);
  PutLE(r, links.size(), 2);
  PutLE(r, 0, 2);
  for (size_t i = 0; i < links.size(); ++i) {
    PutLE(r, 8040 * (i + 1), 8);
    PutLink(r, links[i]);
  }
  return Finish(r);
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A data file of text pages; `Add` puts a record on page `page` (a text-mix page unless
// the page was made otherwise) and returns its address.
class LobFile {
 public:
  explicit LobFile(size_t pages = 16) : image_(pages) {}

  LobLink Add(uint32_t page, const std::vector<uint8_t>& record) {
    testing_support::PageBuilder& builder = Builder(page);
    uint16_t before = static_cast<uint16_t>(builder.Data()[22] | (builder.Data()[23] << 8));
    builder.AddRecord(record);
    return LobLink{page, 1, before};
  }
  testing_support::PageBuilder& Builder(uint32_t page, uint16_t typeWord = kTextMixPageWord) {
    auto it = pages_.find(page);
    if (it == pages_.end()) it = pages_.emplace(page, testing_support::PageBuilder(typeWord, 28, page)).first;
    return it->second;
  }
  void Write(const std::filesystem::path& path) {
    for (auto& [number, builder] : pages_) image_.SetPage(number, builder);
    image_.Write(path);
  }

 private:
  testing_support::FileImage image_;
  std::map<uint32_t, testing_support::PageBuilder> pages_;
};

// A recovery tool on a written file, as file id 1, with a database collation.
struct ToolOnFile : rows_test::ToolOnFile {
  ToolOnFile(const std::filesystem::path& path, uint32_t collationId = 872468488) : rows_test::ToolOnFile(path) {
    tool.m_nDatabaseCollationId = collationId;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& line : events.log) all += line + "\n";
    return all;
  }
};

// Every byte of a value, read through the walk.
inline std::vector<uint8_t> ReadAll(CSqlRecoveryTool& tool, const std::vector<LobLink>& links, LobEnd* end = nullptr,
                                    const LobWalkOptions& options = {}) {
  std::vector<uint8_t> bytes;
  LobEnd e = tool.WalkLargeValue(
      links, [&](const uint8_t* data, size_t count) { bytes.insert(bytes.end(), data, data + count); }, options);
  if (end) *end = e;
  return bytes;
}

using rows_test::Utf8;

inline int64_t Offset(const LobLink& link) { return static_cast<int64_t>(link.page) * 8192; }

}  // namespace lob_test
