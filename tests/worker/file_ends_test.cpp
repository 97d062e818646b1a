// What the end of a data file shows is said as what it is, from the size its file header
// records, the pages the file really holds and its allocation pages: a file is cut short
// only where pages the header counts or the maps mark used are missing. Bytes past the
// recorded size, or a header that records more pages while the maps mark none of them
// used, are said and pass; a cut is said before the catalogue is read (a cut can take
// the catalogue with it), and a secondary file's cut with its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/tasks/repair_notice.h"
#include "desktop/tasks/recover_thread.h"
#include "platform/text.h"
#include "support/desktop_repair.h"
#include "support/fixtures.h"
#include "support/task_log_events.h"
#include "worker/save_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunProbe;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;

// The size field (pages, 32-bit) of the file header record that slot 0 of page 0 lists.
struct Layout {
  const char* fixture;
  size_t pages;
  size_t sizeField;
};
constexpr Layout kPubs2008{"v655-pubs.mdf", 288, 2358};
constexpr Layout kPubs2000{"v539-pubs.mdf", 224, 2206};

struct EndCase {
  const Layout& layout;
  const char* name;
  size_t keptPages;         // the file's first pages kept (all of them for a whole file)
  size_t keptBytes = 0;     // and these bytes of the page after them
  size_t appended = 0;      // bytes written past the end of the whole file
  bool headerTimesTen = false;
  bool headerLost = false;  // page 0 zeroed
  bool mapsLost = false;    // the free-space page (1) and the allocation map (2) zeroed
  int exitCode = 0;
  std::string says;  // the line on the file's end; empty: none
  bool freeSpaceDamaged = false;  // the type byte of the free-space page (1) damaged
  uint32_t headerPages = 0;       // written into the header's size field; 0: as the server wrote it
};

const char kDisagrees[] =
    ", but its allocation pages mark no used page past its end: either the file was cut where no page was used, or "
    "the header's size disagrees with the file; no used page is missing.";
const char kCutTail[] =
    " of it are missing. Tables whose pages lay in the missing part are recovered in part or not at all.";

std::string Disagrees(int held, int recorded) {
  return "The file holds " + std::to_string(held) + " pages, fewer than the " + std::to_string(recorded) +
         " pages its file header records" + kDisagrees;
}
std::string Cut(const char* missing) { return std::string("The file is cut short: ") + missing + kCutTail; }
std::string Extra(int bytes, int recorded) {
  return "The file holds " + std::to_string(bytes) + " bytes past the size its file header records (" +
         std::to_string(recorded) + " pages); they are no part of the database.";
}

// Pages past the recorded size that the maps mark used: the header records too few.
std::string ExtraUsed(int bytes, int recorded) {
  return "The file holds " + std::to_string(bytes) + " bytes past the size its file header records (" +
         std::to_string(recorded) +
         " pages), and its allocation pages mark pages among them used: the header's size disagrees with the file, "
         "and those pages are read as part of the database.";
}
std::string ExtraUnjudged(int bytes, int recorded) {
  return "The file holds " + std::to_string(bytes) + " bytes past the size its file header records (" +
         std::to_string(recorded) +
         " pages), and no allocation page can say whether they are used: either the header's size disagrees with "
         "the file or they are no part of the database; their pages are read with the rest of the file.";
}

std::vector<EndCase> Cases() {
  const std::string headerLostExtra =
      "The file holds 100 bytes past its last whole page, and no allocation page marks that page used; they are no "
      "part of the database.";
  // Used pages: 0 to 237 of the 2008 file, 0 to 209 of the 2000 one.
  return {
      {kPubs2008, "whole", 288},
      {kPubs2008, "100 bytes appended", 288, 0, 100, false, false, false, 0, Extra(100, 288)},
      {kPubs2008, "4096 bytes appended", 288, 0, 4096, false, false, false, 0, Extra(4096, 288)},
      {kPubs2008, "cut at a page", 180, 0, 0, false, false, false, 1, Cut("884736 bytes (108 pages)")},
      {kPubs2008, "cut inside a page", 180, 100, 0, false, false, false, 1, Cut("884636 bytes (108 pages)")},
      {kPubs2008, "only unused pages cut", 240, 0, 0, false, false, false, 0, Disagrees(240, 288)},
      {kPubs2008, "header size tenfold", 288, 0, 0, true, false, false, 0, Disagrees(288, 2880)},
      {kPubs2008, "header size tenfold and cut", 180, 0, 0, true, false, false, 1, Cut("22118400 bytes (2700 pages)")},
      {kPubs2008, "header lost", 288, 0, 0, false, true},
      {kPubs2008, "header lost and cut", 180, 0, 0, false, true, false, 1, Cut("475136 bytes (58 pages)")},
      {kPubs2008, "header lost, 100 bytes appended", 288, 0, 100, false, true, false, 0, headerLostExtra},
      {kPubs2008, "unused pages cut, maps lost", 240, 0, 0, false, false, true, 1, Cut("393216 bytes (48 pages)")},
      // Without the free-space page the allocation map judges the end by whole extents: the
      // extent of pages 232 to 239 is used, so a cut inside it misses used pages.
      {.layout = kPubs2008, .name = "free-space page damaged", .keptPages = 288, .freeSpaceDamaged = true},
      {.layout = kPubs2008, .name = "free-space page damaged, 4096 bytes appended", .keptPages = 288,
       .appended = 4096, .says = Extra(4096, 288), .freeSpaceDamaged = true},
      {.layout = kPubs2008, .name = "free-space page damaged, cut inside a used extent", .keptPages = 233,
       .exitCode = 1, .says = Cut("450560 bytes (55 pages)"), .freeSpaceDamaged = true},
      {.layout = kPubs2008, .name = "free-space page damaged, only unused pages cut", .keptPages = 240,
       .says = Disagrees(240, 288), .freeSpaceDamaged = true},
      {.layout = kPubs2008, .name = "header lost, free-space page damaged, cut", .keptPages = 233, .headerLost = true,
       .exitCode = 1, .says = Cut("57344 bytes (7 pages)"), .freeSpaceDamaged = true},
      // A header that records fewer pages than the file holds.
      {.layout = kPubs2008, .name = "header size halved", .keptPages = 288, .says = ExtraUsed(1179648, 144),
       .headerPages = 144},
      {.layout = kPubs2008, .name = "header size short of unused pages only", .keptPages = 288,
       .says = Extra(393216, 240), .headerPages = 240},
      {.layout = kPubs2008, .name = "header size halved, maps lost", .keptPages = 288, .mapsLost = true,
       .says = ExtraUnjudged(1179648, 144), .headerPages = 144},
      {.layout = kPubs2008, .name = "header size halved and cut", .keptPages = 180, .exitCode = 1,
       .says = Cut("475136 bytes (58 pages)"), .headerPages = 144},
      {.layout = kPubs2008, .name = "header size halved, free-space page damaged, cut", .keptPages = 233,
       .exitCode = 1, .says = Cut("57344 bytes (7 pages)"), .freeSpaceDamaged = true, .headerPages = 144},
      {kPubs2000, "whole", 224},
      {kPubs2000, "100 bytes appended", 224, 0, 100, false, false, false, 0, Extra(100, 224)},
      {kPubs2000, "4096 bytes appended", 224, 0, 4096, false, false, false, 0, Extra(4096, 224)},
      {kPubs2000, "cut at a page", 140, 0, 0, false, false, false, 1, Cut("688128 bytes (84 pages)")},
      {kPubs2000, "cut inside a page", 140, 100, 0, false, false, false, 1, Cut("688028 bytes (84 pages)")},
      {kPubs2000, "only unused pages cut", 216, 0, 0, false, false, false, 0, Disagrees(216, 224)},
      {kPubs2000, "header size tenfold", 224, 0, 0, true, false, false, 0, Disagrees(224, 2240)},
      {kPubs2000, "header size tenfold and cut", 140, 0, 0, true, false, false, 1, Cut("17203200 bytes (2100 pages)")},
      {kPubs2000, "header lost", 224, 0, 0, false, true},
      {kPubs2000, "header lost and cut", 140, 0, 0, false, true, false, 1, Cut("573440 bytes (70 pages)")},
      {kPubs2000, "unused pages cut, maps lost", 216, 0, 0, false, false, true, 1, Cut("65536 bytes (8 pages)")},
      {.layout = kPubs2000, .name = "free-space page damaged", .keptPages = 224, .freeSpaceDamaged = true},
      {.layout = kPubs2000, .name = "free-space page damaged, 4096 bytes appended", .keptPages = 224,
       .appended = 4096, .says = Extra(4096, 224), .freeSpaceDamaged = true},
      {.layout = kPubs2000, .name = "free-space page damaged, cut inside a used extent", .keptPages = 209,
       .exitCode = 1, .says = Cut("122880 bytes (15 pages)"), .freeSpaceDamaged = true},
      {.layout = kPubs2000, .name = "free-space page damaged, only unused pages cut", .keptPages = 216,
       .says = Disagrees(216, 224), .freeSpaceDamaged = true},
      {.layout = kPubs2000, .name = "header lost, free-space page damaged, cut", .keptPages = 209, .headerLost = true,
       .exitCode = 1, .says = Cut("57344 bytes (7 pages)"), .freeSpaceDamaged = true},
      {.layout = kPubs2000, .name = "header size halved", .keptPages = 224, .says = ExtraUsed(917504, 112),
       .headerPages = 112},
      {.layout = kPubs2000, .name = "header size short of unused pages only", .keptPages = 224,
       .says = Extra(65536, 216), .headerPages = 216},
      {.layout = kPubs2000, .name = "header size halved, maps lost", .keptPages = 224, .mapsLost = true,
       .says = ExtraUnjudged(917504, 112), .headerPages = 112},
      {.layout = kPubs2000, .name = "header size halved and cut", .keptPages = 140, .exitCode = 1,
       .says = Cut("573440 bytes (70 pages)"), .headerPages = 112},
  };
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
uint32_t GetU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return value;
}

fs::path Write(const ScratchFolder& folder, const EndCase& c) {
  std::string bytes = ReadFile(testing_support::Fixture(c.layout.fixture));
  EXPECT_EQ(bytes.size(), c.layout.pages * kPage);
  EXPECT_EQ(GetU32(bytes, c.layout.sizeField), c.layout.pages);  // the field the server wrote
  if (c.headerTimesTen) PutU32(bytes, c.layout.sizeField, static_cast<uint32_t>(c.layout.pages * 10));
  if (c.headerPages != 0) PutU32(bytes, c.layout.sizeField, c.headerPages);
  if (c.headerLost) std::fill(bytes.begin(), bytes.begin() + kPage, '\0');
  if (c.mapsLost) std::fill(bytes.begin() + kPage, bytes.begin() + 3 * kPage, '\0');
  if (c.freeSpaceDamaged) bytes[kPage + 1] = 0x55;
  bytes.resize(c.keptPages * kPage + c.keptBytes);
  bytes.append(c.appended, 'x');
  fs::path path = folder.Path() / (std::string(c.layout.fixture) + " " + c.name);
  fs::create_directories(path);
  path /= "db.mdf";
  WriteFile(path, bytes);
  return path;
}

// The "== TABLE name (n rows)" lines of `probe rows`.
std::vector<std::string> CountLines(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = out.find("== TABLE "); at != std::string::npos; at = out.find("== TABLE ", at + 1))
    lines.push_back(out.substr(at, out.find('\n', at) - at));
  return lines;
}

TEST(FileEnds, EachEndIsSaidAsWhatItIsAndOnlyACutFailsRows) {
  ScratchFolder folder;
  std::string wholeCounts[2];
  std::string wholeRows[2];
  for (const Layout* layout : {&kPubs2008, &kPubs2000}) {
    int exitCode = -1;
    std::string out = RunProbe({"rows", testing_support::Fixture(layout->fixture).string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    wholeCounts[layout == &kPubs2000] = testing::PrintToString(CountLines(out));
    wholeRows[layout == &kPubs2000] = out;
  }
  for (const EndCase& c : Cases()) {
    SCOPED_TRACE(testing::Message() << c.layout.fixture << ", " << c.name);
    fs::path path = Write(folder, c);
    int exitCode = -1;
    std::string log;
    std::string out = RunProbe({"rows", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, c.exitCode) << log;
    if (!c.says.empty()) {
      EXPECT_NE(log.find(c.says), std::string::npos) << log;
    }
    if (c.exitCode == 0) {
      EXPECT_EQ(log.find("cut short"), std::string::npos) << log;
    }
    if (c.exitCode == 1) {
      EXPECT_NE(log.find("the database file is cut short"), std::string::npos) << log;
    }
    if (c.exitCode == 0) {
      // Nothing the database uses is missing: every table reads as in the whole file.
      EXPECT_EQ(testing::PrintToString(CountLines(out)), wholeCounts[&c.layout == &kPubs2000]);
      EXPECT_TRUE(out == wholeRows[&c.layout == &kPubs2000]) << "the rows differ from the whole file's";
    }
  }
}

// Real files cut past their last used page: nothing says whether they were cut there or
// their header records too many, so the line says both, and every row reads. Without the
// free-space page an extent the allocation map gives to an object and that the file holds
// only in part counts as missing.
TEST(FileEnds, ARealFileCutWhereNothingWasUsedIsSaidBothWays) {
  struct Case {
    const char* fixture;
    size_t keptPages;
    int recorded;
    bool freeSpaceDamaged;
    int exitCode;
    const char* missing;  // for a cut
  } cases[] = {
      {"v661-bookshop.mdf", 192, 384, false, 0, nullptr},  // half its pages; the last used is 179
      {"v661-bookshop.mdf", 192, 384, true, 0, nullptr},
      {"v611-school.mdf", 168, 256, false, 0, nullptr},  // the last used is 161
      {"v611-renthouse.mdf", 177, 280, false, 0, nullptr},  // the last used is 176
      {"v611-renthouse.mdf", 177, 280, true, 1, "843776 bytes (103 pages)"},
      {"v539-model.mdf", 91, 96, false, 0, nullptr},  // the last used is 90
      {"v539-model.mdf", 91, 96, true, 1, "40960 bytes (5 pages)"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " cut at " << c.keptPages
                                    << (c.freeSpaceDamaged ? ", free-space page damaged" : ""));
    std::string bytes = ReadFile(testing_support::Fixture(c.fixture));
    int exitCode = -1;
    std::string whole = RunProbe({"rows", testing_support::Fixture(c.fixture).string()}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    if (c.freeSpaceDamaged) bytes[kPage + 1] = 0x55;
    bytes.resize(c.keptPages * kPage);
    fs::path path = folder.Path() / (std::to_string(c.keptPages) + (c.freeSpaceDamaged ? "d" : "") + c.fixture);
    WriteFile(path, bytes);
    std::string log;
    std::string out = RunProbe({"rows", path.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, c.exitCode) << log;
    EXPECT_NE(log.find(c.missing ? Cut(c.missing) : Disagrees(static_cast<int>(c.keptPages), c.recorded)),
              std::string::npos)
        << log;
    EXPECT_TRUE(out == whole) << "the rows differ from the whole file's";
  }
}

// No real file is taken for cut: whole, with bytes or whole pages appended, or with its
// free-space page damaged (the allocation map then judges the end by whole extents), every
// one reads as it is and passes.
TEST(FileEnds, NoWholeFileIsTakenForCut) {
  ScratchFolder folder;
  std::vector<std::string> names = testing_support::FixtureNames();
  ASSERT_EQ(names.size(), 15u);
  for (const std::string& name : names) {
    std::string bytes = ReadFile(testing_support::Fixture(name));
    int exitCode = -1;
    std::string whole = RunProbe({"rows", testing_support::Fixture(name).string()}, &exitCode);
    ASSERT_EQ(exitCode, 0) << name;
    std::string damaged = bytes;
    damaged[kPage + 1] = 0x55;
    struct Variant {
      const char* name;
      std::string bytes;
    } variants[] = {
        {"4096 bytes appended", bytes + std::string(4096, 'x')},
        {"three pages of 0xff appended", bytes + std::string(3 * kPage, '\xff')},
        {"free-space page damaged", damaged},
        {"free-space page damaged, a page appended", damaged + std::string(kPage, '\0')},
    };
    for (const Variant& v : variants) {
      SCOPED_TRACE(name + ", " + v.name);
      fs::path path = folder.Path() / (std::string(v.name) + " " + name);
      WriteFile(path, v.bytes);
      std::string log;
      std::string out = RunProbe({"rows", path.string()}, &exitCode, &log);
      EXPECT_EQ(exitCode, 0) << log;
      EXPECT_EQ(log.find("cut short"), std::string::npos) << log;
      EXPECT_EQ(log.find("allocation pages mark"), std::string::npos) << log;  // nor a header that disagrees
      EXPECT_TRUE(out == whole) << "the rows differ from the whole file's";
    }
  }
}

// Extra bytes cost nothing: export and save read and save every table and pass.
TEST(FileEnds, BytesPastTheRecordedSizeFailNeitherExportNorSave) {
  ScratchFolder folder;
  EndCase c{kPubs2008, "100 bytes appended", 288, 0, 100};
  fs::path path = Write(folder, c);
  int exitCode = -1;
  std::string log;
  std::string printed = RunProbe({"export", path.string(), (folder.Path() / "out").string(), "--format", "csv"},
                                 &exitCode, &log);
  EXPECT_EQ(exitCode, 0) << log;
  EXPECT_NE(printed.find("table dbo.authors | rows 23"), std::string::npos) << printed;
  EXPECT_NE(log.find(Extra(100, 288)), std::string::npos) << log;
  EXPECT_EQ(log.find("cut short"), std::string::npos) << log;

  worker_test::SaveRun run = worker_test::RunProbeSave(folder, path.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("dbo.authors saved 23 refused 0"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(Extra(100, 288)), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("cut short"), std::string::npos) << run.err;
}

// A cut that takes the catalogue's pages is said, with what is missing, before the
// catalogue is given up (or read in part).
TEST(FileEnds, ACutThatTakesTheCatalogueIsSaidFirst) {
  struct Case {
    const char* fixture;
    size_t keptBytes;
    const char* missing;
  } cases[] = {
      {"v655-pubs.mdf", 16 * kPage, "2228224 bytes (272 pages)"},
      {"v655-pubs.mdf", 40 * kPage, "2031616 bytes (248 pages)"},
      {"v655-pubs.mdf", 40 * kPage + 100, "2031516 bytes (248 pages)"},
      {"v539-pubs.mdf", 16 * kPage, "1703936 bytes (208 pages)"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fixture << " " << c.keptBytes);
    fs::path path = folder.Path() / (std::to_string(c.keptBytes) + c.fixture);
    WriteFile(path, ReadFile(testing_support::Fixture(c.fixture)).substr(0, c.keptBytes));
    for (const char* command : {"rows", "catalog"}) {
      int exitCode = -1;
      std::string log;
      RunProbe({command, path.string()}, &exitCode, &log);
      size_t cut = log.find(Cut(c.missing));
      ASSERT_NE(cut, std::string::npos) << command << "\n" << log;
      // Before the catalogue reader says anything, of the file or of what it could not read.
      size_t reader = log.find("Detected database size");
      ASSERT_NE(reader, std::string::npos) << command << "\n" << log;
      EXPECT_LT(cut, reader) << command << "\n" << log;
      if (std::string(command) == "rows") {
        EXPECT_EQ(exitCode, 1);
      }
    }
  }
}

// A database of a primary and a secondary file: the secondary one is the primary's first
// pages (file header, free-space page, allocation maps) under file id 3, the rest of its
// pages unused zeros, as a file that holds no table's pages yet.
fs::path WriteSet(const ScratchFolder& folder, const std::string& sub, size_t secondaryBytes,
                  uint32_t headerPages = 0) {
  fs::path dir = folder.Path() / sub;
  fs::create_directories(dir);
  std::string pubs = ReadFile(testing_support::Fixture("v655-pubs.mdf"));
  WriteFile(dir / "pubs.mdf", pubs);
  std::string secondary = pubs.substr(0, 9 * kPage);
  secondary.resize(pubs.size(), '\0');
  secondary[36] = 3;         // page 0's own id names file 3
  secondary[2338 + 16] = 3;  // and so does its file header record
  if (headerPages != 0) PutU32(secondary, kPubs2008.sizeField, headerPages);
  secondary.resize(secondaryBytes, '\0');
  WriteFile(dir / "pubs_2.ndf", secondary);
  return dir / "pubs.mdf";
}

class Resume : public Prompts {
 public:
  explicit Resume(bool yes) : yes_(yes) {}
  bool AskResumeRepair() override { return yes_; }

 private:
  bool yes_;
};

TEST(FileEnds, ASecondaryFileIsCheckedAsThePrimaryIs) {
  struct Case {
    const char* name;
    size_t bytes;
    int exitCode;
    const char* says;
    uint32_t headerPages = 0;
  } cases[] = {
      {"whole", 288 * kPage, 0, nullptr},
      // Its free-space page marks pages 10 to 237 used.
      {"cut", 100 * kPage,
       1, "The secondary data file pubs_2.ndf is cut short: 1540096 bytes (188 pages) of it are missing."},
      {"appended", 288 * kPage + 100, 0,
       "The secondary data file pubs_2.ndf holds 100 bytes past the size its file header records (288 pages); they "
       "are no part of the database."},
      {"header size halved", 288 * kPage, 0,
       "The secondary data file pubs_2.ndf holds 1179648 bytes past the size its file header records (144 pages), "
       "and its allocation pages mark pages among them used: the header's size disagrees with the file, and those "
       "pages are read as part of the database.",
       144},
      {"unused pages cut", 240 * kPage, 0,
       "The secondary data file pubs_2.ndf holds 240 pages, fewer than the 288 pages its file header records, but its "
       "allocation pages mark no used page past its end: either the file was cut where no page was used, or the "
       "header's size disagrees with the file; no used page is missing."},
  };
  ScratchFolder folder;
  int exitCode = -1;
  std::string wholeOut = RunProbe({"rows", testing_support::Fixture("v655-pubs.mdf").string()}, &exitCode);
  ASSERT_EQ(exitCode, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path primary = WriteSet(folder, c.name, c.bytes, c.headerPages);
    std::string files = RunProbe({"files", primary.string()}, &exitCode);
    ASSERT_NE(files.find("data file id 3 group 1"), std::string::npos) << files;
    std::string log;
    std::string out = RunProbe({"rows", primary.string()}, &exitCode, &log);
    EXPECT_EQ(exitCode, c.exitCode) << log;
    if (c.says) {
      EXPECT_NE(log.find(c.says), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("The secondary data file"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("The file is cut short"), std::string::npos) << log;
    // The primary holds every table's pages: every table reads whole.
    EXPECT_EQ(CountLines(out), CountLines(wholeOut));

    // The repair says it in its log and, for a cut, in its closing notice; a resumed
    // repair, which finds no files, says it too.
    for (bool resume : {false, true}) {
      SCOPED_TRACE(resume ? "resumed" : "fresh");
      AppState app;
      testing_support::TaskLogEvents events;
      Resume prompts(resume);
      TaskState state;
      CSqlRecoveryTool tool(app, &events, &prompts);
      testing_support::RepairAsSelected(tool, app, events, prompts, state, text::Utf8ToUtf16(primary.string()));
      ASSERT_EQ(state.m_bScanLoaded, resume ? 1u : 0u);
      ASSERT_EQ(state.m_bRepairCompleted, 1u);
      size_t said = std::count_if(events.log.begin(), events.log.end(), [&](const std::string& line) {
        return line.find("The secondary data file") != std::string::npos;
      });
      EXPECT_EQ(said, c.says ? 1u : 0u);
      if (c.says) {
        EXPECT_TRUE(std::any_of(events.log.begin(), events.log.end(),
                                [&](const std::string& line) { return line.starts_with(c.says); }));
      }
      EXPECT_EQ(state.m_bFileCutShort, c.exitCode == 1 ? 1u : 0u);
      EXPECT_EQ(text::Utf16ToUtf8(FileLossLines(app.m_losses)).find(c.exitCode == 1 ? c.says : "?"),
                c.exitCode == 1 ? 0u : std::string::npos);
    }
  }
}

}  // namespace
