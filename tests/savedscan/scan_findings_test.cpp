// The file beside a saved scan that keeps what the reading of the catalogue lost: read back
// as written, only for the saved scan it was written for, and never when any byte of it
// changed, it was cut, it claims more than it holds, or it is of the earlier form.
#include "engine/scan/scan_findings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/scan/saved_scan_file.h"
#include "platform/checksum.h"
#include "platform/text.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

namespace {

// A stand-in for a saved scan: what the findings file looks at is the checksum its last
// eight bytes begin with.
void WriteScan(const fs::path& path, uint32_t checksum) {
  std::string bytes = "saved scan entries";
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(checksum >> (8 * i)));
  bytes += std::string("\x0b\0\0\0", 4);
  WriteFile(path, bytes);
}

// `body` with the checksum a findings file ends with.
std::string WithChecksum(const std::string& body) {
  uint32_t crc = platform::Crc32(0, body.data(), body.size());
  std::string bytes = body;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i)));
  return bytes;
}

std::u16string U16(const fs::path& path) { return text::Utf8ToUtf16(path.string()); }

// Losses as the reading of a catalogue records them, with texts no file name or log line
// should break: line breaks, a lone surrogate, a NUL, a long line.
const std::vector<Loss> kLosses = {
    {LossKind::kCatalogueRows, u"", u"pubs.mdf", 41,
     u"Page 41 of file pubs.mdf: its header disagrees with the allocation map; the page is skipped."},
    {LossKind::kColumnRows, u"dbo.p\r\n:!!x", u"pubs.mdf", 41,
     u"Table dbo.p\r\n:!!x (object id 5): its column rows are lost with page 41."},
    {LossKind::kDefinition, u"a lone surrogate " + std::u16string(1, char16_t(0xD800)) + u" and NUL " +
                                std::u16string(1, u'\0') + u" kept",
     u"n2.ndf", int64_t(1) << 40, u""},
    {LossKind::kColumnNames, std::u16string(70000, u'x'), u"", -1, u"line"},
};

bool Same(const std::vector<Loss>& a, const std::vector<Loss>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].SameAs(b[i]) || a[i].line != b[i].line) return false;
  return true;
}

}  // namespace

TEST(ScanFindings, AreReadBackAsWrittenForTheirScanOnly) {
  ScratchFolder folder;
  fs::path scan = folder.Path() / "pubs.mdf_MSSQL1_1";
  WriteScan(scan, 0x12345678);
  ASSERT_TRUE(WriteScanFindings(U16(scan), kLosses));
  EXPECT_TRUE(fs::exists(folder.Path() / "pubs.mdf_MSSQL1_1.findings"));
  std::optional<std::vector<Loss>> read = ReadScanFindings(U16(scan));
  ASSERT_TRUE(read);
  EXPECT_TRUE(Same(*read, kLosses));

  // Nothing said is kept as such, and read back as nothing said.
  ASSERT_TRUE(WriteScanFindings(U16(scan), {}));
  read = ReadScanFindings(U16(scan));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());

  // The scan saved again (another checksum): the findings of the earlier one are not its own.
  ASSERT_TRUE(WriteScanFindings(U16(scan), kLosses));
  WriteScan(scan, 0x12345679);
  EXPECT_FALSE(ReadScanFindings(U16(scan)));
  // Without its scan, or without a findings file, there is nothing.
  fs::remove(scan);
  EXPECT_FALSE(ReadScanFindings(U16(scan)));
  EXPECT_FALSE(WriteScanFindings(U16(scan), kLosses));
  WriteScan(scan, 1);
  EXPECT_FALSE(ReadScanFindings(U16(scan)));
}

TEST(ScanFindings, AFileWithAnyByteChangedOrCutIsNotRead) {
  ScratchFolder folder;
  fs::path scan = folder.Path() / "pubs.mdf_MSSQL1_2";
  fs::path findings = folder.Path() / "pubs.mdf_MSSQL1_2.findings";
  WriteScan(scan, 77);
  ASSERT_TRUE(WriteScanFindings(U16(scan), kLosses));
  const std::string whole = ReadFile(findings);
  for (size_t at = 0; at < whole.size(); at += at < 64 ? 1 : 997) {
    SCOPED_TRACE(at);
    std::string changed = whole;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    WriteFile(findings, changed);
    EXPECT_FALSE(ReadScanFindings(U16(scan)));
  }
  for (size_t keep : {size_t(0), size_t(3), size_t(15), whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    WriteFile(findings, whole.substr(0, keep));
    EXPECT_FALSE(ReadScanFindings(U16(scan)));
  }
  // Bytes appended, and a count of lines far beyond what the file holds (its checksum made
  // to hold): refused without reading past the end.
  WriteFile(findings, whole + "x");
  EXPECT_FALSE(ReadScanFindings(U16(scan)));
  const std::string body = whole.substr(0, whole.size() - 4);
  const std::string huge("\xff\xff\xff\x7f", 4);
  for (size_t at : {size_t(8), size_t(24)}) {  // the loss count, the first subject's length
    SCOPED_TRACE(at);
    WriteFile(findings, WithChecksum(body.substr(0, at) + huge + body.substr(at + 4)));
    EXPECT_FALSE(ReadScanFindings(U16(scan)));
  }
  WriteFile(findings, WithChecksum(body));
  EXPECT_TRUE(ReadScanFindings(U16(scan)));
  WriteFile(findings, whole);
  ASSERT_TRUE(ReadScanFindings(U16(scan)));
  EXPECT_TRUE(Same(*ReadScanFindings(U16(scan)), kLosses));
}

// Only what the reading of the catalogue finds is kept: a loss found again on every reading
// is not written, and a file that holds one is no file of ours. A file of the earlier form
// (log lines) is told apart, and not read.
TEST(ScanFindings, HoldOnlyWhatTheCatalogueFoundAndNotTheEarlierForm) {
  ScratchFolder folder;
  fs::path scan = folder.Path() / "pubs.mdf_MSSQL1_3";
  fs::path findings = folder.Path() / "pubs.mdf_MSSQL1_3.findings";
  WriteScan(scan, 5);
  EXPECT_FALSE(WriteScanFindings(U16(scan), {{LossKind::kFileCut, u"", u"pubs.mdf", -1, u"cut"}}));
  ASSERT_TRUE(WriteScanFindings(U16(scan), {kLosses[0]}));
  EXPECT_FALSE(ScanFindingsOfEarlierForm(U16(scan)));
  std::string body = ReadFile(findings);
  body = body.substr(0, body.size() - 4);
  for (uint32_t kind : {0u, 8u, 31u, static_cast<uint32_t>(LossKind::kFileCut),
                        static_cast<uint32_t>(LossKind::kTablePages), 255u}) {
    SCOPED_TRACE(kind);
    std::string changed = body;
    for (int i = 0; i < 4; ++i) changed[12 + i] = static_cast<char>(kind >> (8 * i));
    WriteFile(findings, WithChecksum(changed));
    EXPECT_FALSE(ReadScanFindings(U16(scan)));
  }
  // The earlier form: "MFND", the scan's checksum, one log line.
  std::string earlier("MFND\x05\0\0\0\x01\0\0\0\x04\0\0\0Page", 20);
  WriteFile(findings, WithChecksum(earlier));
  EXPECT_TRUE(ScanFindingsOfEarlierForm(U16(scan)));
  EXPECT_FALSE(ReadScanFindings(U16(scan)));
}
