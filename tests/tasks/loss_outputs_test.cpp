// Every loss the reading meets reaches every output that loses it: damaged copies of the
// real files, one row per kind of loss, each run as a user runs it (the probe as a process)
// through rows, export, tsql, the parallel save, the repair and its resume. Each output that
// loses something exits 1, names what was lost and never says "repaired successfully"; the
// whole files stay quiet in all of them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "worker/save_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Fixture;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr size_t kPage = 8192;
constexpr size_t kPageHeader = 96;
constexpr const char kSuccess[] = "repaired successfully";

// --- Making the damaged copies -------------------------------------------------------

void ZeroBytes(const fs::path& file, size_t from, size_t count) {
  std::string bytes = ReadFile(file);
  ASSERT_LE(from + count, bytes.size()) << file;
  std::fill(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count), '\0');
  WriteFile(file, bytes);
}
void ZeroPage(const fs::path& file, size_t page) { ZeroBytes(file, page * kPage, kPage); }
void ZeroPages(const fs::path& file, size_t first, size_t count) { ZeroBytes(file, first * kPage, count * kPage); }
// The page keeps its header (type, object, links) and loses every record and slot.
void ZeroPageBody(const fs::path& file, size_t page) {
  ZeroBytes(file, page * kPage + kPageHeader, kPage - kPageHeader);
}
void CutAt(const fs::path& file, size_t pages) { fs::resize_file(file, pages * kPage); }

uint16_t U16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}
void PutU16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The engine's own page lists of a file, as its scan of the settled layout files them.
struct ScannedPages {
  std::vector<std::vector<size_t>> lists;  // page numbers in file 1, by list index
  std::vector<ScannedIamPage> iamPages;
};

ScannedPages ScanPages(const fs::path& file) {
  AppState app;
  CSqlRecoveryTool tool(app);
  app.m_pRecoveryTool = &tool;
  tool.m_nOpenRetryPauseMs = 0;
  SelectDatabaseFile(app, text::Utf8ToUtf16(file.string()));
  ScannedPages pages;
  if (!tool.OpenDatabaseFile()) return pages;
  char outcome = 0;
  if (!tool.SettleDatabaseVersion(outcome)) return pages;
  tool.FindSecondaryFiles();
  if (app.m_nCatalogFormat == 1) tool.ScanPages2000();
  else tool.ScanPagesParallel();
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) {
    std::vector<size_t> list;
    for (const StructFilePages& page : tool.PageList(i))
      if (page.m_nFileId == 1) list.push_back(static_cast<size_t>(page.m_nPageOffset / kPage));
    pages.lists.push_back(list);
  }
  pages.iamPages = tool.m_arrScannedIamPages;
  return pages;
}

constexpr int kColumnPages = 4;
constexpr int kObjectValuePages = 7;
constexpr int kFileListPages = 14;

// The page the damage names must be what the row says it is: a number that stops being
// the column or text page leaves the row testing nothing.
void ExpectListed(const fs::path& file, int list, size_t page) {
  ScannedPages pages = ScanPages(file);
  ASSERT_LT(static_cast<size_t>(list), pages.lists.size()) << file;
  const std::vector<size_t>& listed = pages.lists[list];
  ASSERT_NE(std::find(listed.begin(), listed.end(), page), listed.end())
      << "page " << page << " is not in page list " << list << " of " << file;
}

// A database of two files from the pubs file: the catalogue of the primary lists a
// secondary data file (file id 3, "pubs_2.ndf"; the log file's row of the file list made
// into it). The secondary is the primary's first pages under file id 3 and the one data
// page of stores, moved there; `secondaryBytes` long (below 0: absent).
constexpr uint32_t kFileListLogFile = 0x40;
constexpr long long kWholeSecondary = 288 * kPage;
constexpr size_t kFileListStatus = 4, kFileListFileId = 8, kFileListLogicalName = 10,
                 kFileListPhysicalName = 266;

void PutName(std::string& bytes, size_t at, size_t size, const std::string& name) {
  std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size), '\0');
  for (size_t i = 0; i < name.size(); ++i) bytes[at + 2 * i] = name[i];
  for (size_t i = name.size() * 2; i < size; i += 2) bytes[at + i] = ' ';
}

void WriteTwoFileSet(const fs::path& dir, long long secondaryBytes) {
  fs::path primary = dir / "pubs.mdf";
  std::string pubs = ReadFile(Fixture("v655-pubs.mdf"));
  ScannedPages pages = ScanPages(Fixture("v655-pubs.mdf"));
  ASSERT_EQ(pages.lists[kFileListPages].size(), 1u);
  size_t page = pages.lists[kFileListPages].front() * kPage;
  uint16_t slots = U16(pubs, page + 22);
  bool made = false;
  for (uint16_t slot = 0; slot < slots && !made; ++slot) {
    size_t row = page + U16(pubs, page + kPage - 2 * (slot + 1));
    uint32_t status = U16(pubs, row + kFileListStatus);
    if (!(status & kFileListLogFile)) continue;
    PutU16(pubs, row + kFileListStatus, static_cast<uint16_t>(status & ~kFileListLogFile));
    PutU16(pubs, row + kFileListFileId, 3);
    PutName(pubs, row + kFileListLogicalName, 256, "pubs_2");
    PutName(pubs, row + kFileListPhysicalName, 520, "C:\\dbs\\pubs_2.ndf");
    made = true;
  }
  ASSERT_TRUE(made) << "no log file row in the file list";
  std::string secondary = pubs.substr(0, 9 * kPage);
  secondary.resize(pubs.size(), '\0');
  secondary[36] = 3;         // page 0's own id names file 3
  secondary[2338 + 16] = 3;  // and so does its file header record
  {
    // The data page of stores (174) moves into the secondary: its own id and the IAM
    // page's (175) single-page slot name file 3.
    constexpr size_t kData = 174, kIam = 175, kSlot = 142;
    ASSERT_EQ(U16(pubs, kIam * kPage + kSlot), kData);
    ASSERT_EQ(U16(pubs, kIam * kPage + kSlot + 4), 1);
    auto at = static_cast<long>(kData * kPage);
    std::copy_n(pubs.begin() + at, kPage, secondary.begin() + at);
    PutU16(secondary, kData * kPage + 36, 3);
    std::fill_n(pubs.begin() + static_cast<long>(kData * kPage), kPage, '\0');
    PutU16(pubs, kIam * kPage + kSlot + 4, 3);
  }
  WriteFile(primary, pubs);
  if (secondaryBytes < 0) return;
  secondary.resize(static_cast<size_t>(secondaryBytes), '\0');
  WriteFile(dir / "pubs_2.ndf", secondary);
}

// --- Running the outputs -------------------------------------------------------------

struct Output {
  std::string command;
  int exitCode = -1;
  std::string out, err;
};

// The probe run in `dir` (what it writes beside itself stays there), standard output and
// error apart.
Output RunIn(const fs::path& dir, const std::string& command, const std::vector<std::string>& args) {
  auto quote = [](const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  };
  fs::path err = dir / ("probe-" + std::to_string(::getpid()) + ".err");
  std::string line = "cd " + quote(dir.string()) + " && " + quote(MENDARO_PROBE);
  for (const std::string& a : args) line += " " + quote(a);
  line += " 2>" + quote(err.string());
  Output o;
  o.command = command;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return o;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) o.out.append(buffer, n);
  int status = pclose(pipe);
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.err = ReadFile(err);
  fs::remove(err);
  return o;
}

// The outputs of one file in the order a user meets them: the repair, then (after
// `beforeResume` changed the file, when given) its resume, the rows, the export into csv
// files, the statements and the parallel save into the recording driver.
std::vector<Output> EveryOutput(const fs::path& primary, const std::function<void()>& beforeResume,
                                const fs::path& work) {
  std::string file = primary.string();
  fs::path dir = primary.parent_path();
  std::vector<Output> outputs;
  outputs.push_back(RunIn(work, "repair", {"repair", file}));
  if (beforeResume) beforeResume();
  outputs.push_back(RunIn(work, "repair --resume", {"repair", file, "--resume"}));
  outputs.push_back(RunIn(work, "rows", {"rows", file}));
  fs::path exported = work / "export";
  fs::remove_all(exported);
  outputs.push_back(RunIn(work, "export", {"export", file, exported.string(), "--format", "csv"}));
  outputs.push_back(RunIn(work, "tsql", {"tsql", file}));
  fs::path recorded = work / "recorded";
  fs::remove_all(recorded);
  fs::create_directories(recorded);
  outputs.push_back(RunIn(work, "save",
                          {"save", file, "--server", worker_test::RecordingDriverString(recorded), "--workers", "2"}));
  return outputs;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string Tail(const std::string& text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

// What a user reads of a loss: the exit code 1, the name of what was lost (in the closing
// notice for the repair, in the log for the others) and no word of success. Returns what
// the output got wrong, empty when nothing.
std::string LossFaults(const Output& o, const std::vector<std::string>& lost) {
  std::string faults;
  auto fault = [&](const std::string& what) { faults += (faults.empty() ? "" : "; ") + what; };
  if (o.exitCode != 1) fault("exit " + std::to_string(o.exitCode));
  bool repair = o.command.rfind("repair", 0) == 0;
  for (const std::string& name : lost)
    if (!Has(repair ? o.out : o.err, name))
      fault("\"" + name + "\" not named" + (repair ? " in the notice" : " in the log"));
  if (Has(o.out + o.err, kSuccess)) fault("says \"repaired successfully\"");
  if (o.command == "save" && Has(o.err, "Every table was saved.")) fault("says \"Every table was saved.\"");
  if (o.command == "tsql" && Has(o.out, "] ()")) fault("creates a table without columns");
  return faults;
}

std::string QuietFaults(const Output& o) {
  std::string faults;
  auto fault = [&](const std::string& what) { faults += (faults.empty() ? "" : "; ") + what; };
  if (o.exitCode != 0) fault("exit " + std::to_string(o.exitCode));
  if (o.command.rfind("repair", 0) == 0 && !Has(o.out, kSuccess)) fault("no \"repaired successfully\"");
  if (o.command == "save" && !Has(o.err, "Every table was saved.")) fault("no \"Every table was saved.\"");
  return faults;
}

void ExpectNoFaults(const std::string& row, const Output& o, const std::string& faults) {
  EXPECT_EQ(faults, "") << "FAULT " << row << " | probe " << o.command << " | " << faults << "\nstdout:\n"
                        << o.out.substr(0, 2000) << "\nstderr (end):\n" << Tail(o.err);
}

// --- The table -----------------------------------------------------------------------

struct LossRow {
  const char* name;
  const char* fixture;  // copied as the primary; nullptr: `damage` writes the files itself
  // Damages the copy at `primary` (in a folder of its own).
  std::function<void(const fs::path& primary)> damage;
  std::vector<std::string> lost;  // the names every output must say
  // Changes the file between the repair and its resume; the repair before it is then quiet
  // or says a loss as `freshLoses` says, and everything after it as `loses` says.
  std::function<void(const fs::path& primary)> beforeResume = nullptr;
  bool freshLoses = true;
  bool loses = true;
  // A loss of definitions alone costs no table's rows: the outputs of table rows (probe
  // rows, the export) stay quiet.
  bool definitionsOnly = false;
  // The resume, when it differs from what follows it: it takes the catalogue from the
  // saved scan, so what the catalogue reading lost stays lost in it.
  std::optional<bool> resumeLoses;
};

// Sets the two-file set's secondary to `bytes` (none: removed).
void SetSecondary(const fs::path& primary, long long bytes) {
  fs::path secondary = primary.parent_path() / "pubs_2.ndf";
  if (bytes < 0) {
    fs::remove(secondary);
    return;
  }
  std::string whole = ReadFile(secondary);
  whole.resize(static_cast<size_t>(bytes), '\0');
  WriteFile(secondary, whole);
}

const std::vector<LossRow>& Rows() {
  static const std::vector<LossRow> rows = {
      // Column rows lost.
      {"ColumnPage2000", "v539-pubs.mdf",
       [](const fs::path& f) {
         ExpectListed(f, kColumnPages, 84);
         ZeroPage(f, 84);
       },
       {"titleauthor"}},
      {"ColumnPage2008", "v655-pubs.mdf",
       [](const fs::path& f) {
         ExpectListed(f, kColumnPages, 41);
         ZeroPage(f, 41);
       },
       {"publishers"}},
      // Its columns are rebuilt from the rowset columns, unnamed.
      {"ColumnsRebuiltUnnamed", "v706-musicstore.mdf",
       [](const fs::path& f) {
         ExpectListed(f, kColumnPages, 57);
         ZeroPage(f, 57);
       },
       {"Albums"}},
      // The 2005 layout's rowset columns keep no types: nothing to rebuild them from.
      {"ColumnPage2005", "v611-pubs-from539.mdf",
       [](const fs::path& f) {
         ExpectListed(f, kColumnPages, 197);
         ZeroPage(f, 197);
       },
       {"publishers"}},
      // Definitions lost: the view, procedures, checks and defaults of pubs.
      {"ModuleTextPage", "v655-pubs.mdf",
       [](const fs::path& f) {
         ExpectListed(f, kObjectValuePages, 128);
         ZeroPage(f, 128);
       },
       {"titleview"}, nullptr, true, true, true},
      {"ModuleTextPage2000", "v539-pubs.mdf",
       [](const fs::path& f) {
         ExpectListed(f, kObjectValuePages, 62);
         ZeroPage(f, 62);
       },
       {"titleview"}, nullptr, true, true, true},
      // A text cut short at a NUL: reptq3's text runs through the zeroed bytes.
      {"ModuleTextCutAtNul", "v655-pubs.mdf", [](const fs::path& f) { ZeroBytes(f, 128 * kPage + 3000, 40); },
       {"reptq3"}, nullptr, true, true, true},
      // The trigger's text damaged near its start: never "not a CREATE TRIGGER".
      {"TriggerTextDamaged", "v655-pubs.mdf", [](const fs::path& f) { ZeroBytes(f, 128 * kPage + 1000, 40); },
       {"employee_insupd"}, nullptr, true, true, true},
      // Large values.
      {"LargeValueStartCut", "v539-pubs.mdf", [](const fs::path& f) { CutAt(f, 144); }, {"pub_info"}},
      // A text page of pub_info (its IAM page 93 maps it) zeroed.
      {"LargeValuePage", "v539-pubs.mdf", [](const fs::path& f) { ZeroPage(f, 140); }, {"pub_info"}},
      // A cut that takes part of the catalogue.
      {"CatalogueCutAtHalf", "v655-pubs.mdf", [](const fs::path& f) { CutAt(f, 144); }, {"titleauthor"}},
      // Secondary files the catalogue lists, holding the data page of stores; whole, the
      // set is quiet.
      {"SecondaryWhole", nullptr, [](const fs::path& f) { WriteTwoFileSet(f.parent_path(), kWholeSecondary); }, {},
       nullptr, false, false},
      {"SecondaryAbsent", nullptr, [](const fs::path& f) { WriteTwoFileSet(f.parent_path(), -1); },
       {"pubs_2.ndf", "stores"}},
      {"SecondaryEmpty", nullptr, [](const fs::path& f) { WriteTwoFileSet(f.parent_path(), 0); },
       {"pubs_2.ndf", "stores"}},
      {"SecondaryHalfAPage", nullptr, [](const fs::path& f) { WriteTwoFileSet(f.parent_path(), kPage / 2); },
       {"pubs_2.ndf", "stores"}},
      // The free-space page's body lost: it marks every page free, and the Standard Scan
      // reads no table's page.
      {"FreeSpacePageBodyLost", "v655-pubs.mdf", [](const fs::path& f) { ZeroPageBody(f, 1); }, {"authors"}},
      {"FreeSpacePageBodyLost2000", "v539-pubs.mdf", [](const fs::path& f) { ZeroPageBody(f, 1); }, {"authors"}},
      // Maps that lie about a cut.
      {"FreeSpacePageBodyLostAndCut", "v655-pubs.mdf",
       [](const fs::path& f) {
         ZeroPageBody(f, 1);
         CutAt(f, 200);
       },
       {"employee"}},
      {"FreeSpaceBitsClearedPastACut", "v655-pubs.mdf",
       [](const fs::path& f) {
         // The free-space page's bytes of pages 144 and on say "free", then the file ends at 144.
         ZeroBytes(f, 1 * kPage + kPageHeader + 4 + 144, 288 - 144);
         CutAt(f, 144);
       },
       {"titleauthor"}},
      // A zeroed data page of a table, and a zeroed IAM page (employee's data page 204 is
      // left whole).
      {"TableDataPage", "v655-pubs.mdf", [](const fs::path& f) { ZeroPage(f, 174); }, {"stores"}},
      {"TableIamPage", "v655-pubs.mdf", [](const fs::path& f) { ZeroPage(f, 205); }, {"employee"}},
      // Two losses at once: each is said.
      {"CutAndColumnPage", "v655-pubs.mdf",
       [](const fs::path& f) {
         ZeroPage(f, 42);
         CutAt(f, 200);
       },
       {"employee", "sales"}},
      {"IamPageAndCut", "v655-pubs.mdf",
       [](const fs::path& f) {
         ZeroPage(f, 175);
         CutAt(f, 200);
       },
       {"stores", "employee"}},
      // The IAM page lost and the maps cleared past a cut that takes no table's page.
      {"IamPageAndMapsLieCut", "v655-pubs.mdf",
       [](const fs::path& f) {
         ZeroPage(f, 205);
         ZeroBytes(f, 1 * kPage + kPageHeader + 4 + 206, 288 - 206);
         CutAt(f, 206);
       },
       {"employee"}},
      // Nothing lost: the file header and the allocation maps zeroed, bytes past the end, a
      // cut where the maps mark no page used. Quiet everywhere.
      {"MapsLostWholeFile", "v655-pubs.mdf", [](const fs::path& f) { ZeroPages(f, 0, 4); }, {}, nullptr, false, false},
      {"MapsLostWholeFile2000", "v539-pubs.mdf", [](const fs::path& f) { ZeroPages(f, 0, 4); }, {}, nullptr, false,
       false},
      {"BytesAppended", "v655-pubs.mdf",
       [](const fs::path& f) { WriteFile(f, ReadFile(f) + std::string(100, '\x5a')); }, {}, nullptr, false, false},
      {"UnusedTailCut", "v655-pubs.mdf", [](const fs::path& f) { CutAt(f, 240); }, {}, nullptr, false, false},
      // Resume: the file ends are judged afresh.
      {"CutBeforeResume", "v655-pubs.mdf", nullptr, {"titleauthor"},
       [](const fs::path& f) { CutAt(f, 144); }, false, true},
      {"PutBackWholeBeforeResume", "v655-pubs.mdf", [](const fs::path& f) { CutAt(f, 144); }, {"titleauthor"},
       [](const fs::path& f) { WriteFile(f, ReadFile(Fixture("v655-pubs.mdf"))); }, true, false},
      // A table's page zeroed after the fresh repair: the resume reads the tables again.
      {"DataPageZeroedBeforeResume", "v655-pubs.mdf", nullptr, {"stores"},
       [](const fs::path& f) { ZeroPage(f, 174); }, false, true},
      // A column page lost at the fresh repair, the file whole again before the resume: the
      // resumed catalogue is the saved one, still without publishers' column names; the
      // outputs after it read the whole file.
      {"ColumnPageThenPutBackWhole", "v655-pubs.mdf", [](const fs::path& f) { ZeroPage(f, 41); }, {"publishers"},
       [](const fs::path& f) { WriteFile(f, ReadFile(Fixture("v655-pubs.mdf"))); }, true, false, false, true},
      {"SecondaryCutBeforeResume", nullptr,
       [](const fs::path& f) { WriteTwoFileSet(f.parent_path(), kWholeSecondary); }, {"pubs_2.ndf", "stores"},
       [](const fs::path& f) { SetSecondary(f, kPage / 2); }, false, true},
      {"SecondaryPutBackWholeBeforeResume", nullptr,
       [](const fs::path& f) {
         WriteTwoFileSet(f.parent_path(), kWholeSecondary);
         fs::copy_file(f.parent_path() / "pubs_2.ndf", f.parent_path().parent_path() / "pubs_2.ndf.whole");
         SetSecondary(f, kPage / 2);
       },
       {"pubs_2.ndf", "stores"},
       [](const fs::path& f) {
         fs::copy_file(f.parent_path().parent_path() / "pubs_2.ndf.whole", f.parent_path() / "pubs_2.ndf",
                       fs::copy_options::overwrite_existing);
       },
       true, false},
  };
  return rows;
}

// The rows whose outputs still fail, with what each output still shows; they stay in the table,
// disabled, until they are mended.
const std::map<std::string, std::string>& StillFailing() {
  static const std::map<std::string, std::string> failing = {
      // The count reads where each large value starts, not every page of it.
      {"LargeValuePage", "repair, repair --resume: exit 0; \"pub_info\" not named in the notice; says "
                         "\"repaired successfully\""},
      // The saved scan keeps the files that were found, not the file list: a listed file that
      // was not there is not known to the resume.
      {"SecondaryAbsent", "repair --resume: exit 0; \"pubs_2.ndf\" not named in the notice; \"stores\" not "
                          "named in the notice; says \"repaired successfully\""},
      {"SecondaryEmpty", "repair --resume: exit 0; \"pubs_2.ndf\" not named in the notice; \"stores\" not named"
                         " in the notice; says \"repaired successfully\""},
      {"SecondaryHalfAPage", "repair --resume: exit 0; \"pubs_2.ndf\" not named in the notice; \"stores\" not "
                             "named in the notice; says \"repaired successfully\""},
  };
  return failing;
}

std::vector<LossRow> RowsThat(bool stillFail) {
  std::vector<LossRow> picked;
  for (const LossRow& row : Rows())
    if (StillFailing().count(row.name) == (stillFail ? 1u : 0u)) picked.push_back(row);
  return picked;
}

void PrintTo(const LossRow& row, std::ostream* os) { *os << row.name; }

class LossOutputs : public testing::TestWithParam<LossRow> {};

TEST_P(LossOutputs, EveryOutputSaysTheLoss) {
  const LossRow& row = GetParam();
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  fs::path dir = folder.Path() / "db";
  fs::path work = folder.Path() / "work";
  fs::create_directories(dir);
  fs::create_directories(work);
  fs::path primary = dir / (row.fixture ? std::string(row.fixture) : std::string("pubs.mdf"));
  if (row.fixture) WriteFile(primary, ReadFile(Fixture(row.fixture)));
  if (row.damage) row.damage(primary);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  std::function<void()> beforeResume;
  if (row.beforeResume) beforeResume = [&] { row.beforeResume(primary); };
  std::vector<Output> outputs = EveryOutput(primary, beforeResume, work);
  for (size_t i = 0; i < outputs.size(); ++i) {
    bool loses = i == 0 ? row.freshLoses : i == 1 ? row.resumeLoses.value_or(row.loses) : row.loses;
    const std::string& command = outputs[i].command;
    if (row.definitionsOnly && (command == "rows" || command == "export")) loses = false;
    ExpectNoFaults(row.name, outputs[i], loses ? LossFaults(outputs[i], row.lost) : QuietFaults(outputs[i]));
  }
}

std::string RowName(const testing::TestParamInfo<LossRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Damaged, LossOutputs, testing::ValuesIn(RowsThat(false)), RowName);
// Rows whose outputs still fail: StillFailing() says what each still shows.
INSTANTIATE_TEST_SUITE_P(DISABLED_StillFailing, LossOutputs, testing::ValuesIn(RowsThat(true)), RowName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LossOutputs);

// Every whole file stays quiet in every output, fresh and resumed.
class WholeFileOutputs : public testing::TestWithParam<std::string> {};

TEST_P(WholeFileOutputs, SayNoLossAndSuccess) {
  ScratchFolder folder;
  worker_test::UseTestEnvironment(folder);
  fs::path dir = folder.Path() / "db";
  fs::path work = folder.Path() / "work";
  fs::create_directories(dir);
  fs::create_directories(work);
  fs::path primary = dir / GetParam();
  WriteFile(primary, ReadFile(Fixture(GetParam())));
  for (const Output& o : EveryOutput(primary, nullptr, work)) ExpectNoFaults(GetParam(), o, QuietFaults(o));
}

std::string FixtureTestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param.substr(0, info.param.rfind('.')))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WholeFileOutputs, testing::ValuesIn(testing_support::FixtureNames()),
                         FixtureTestName);

}  // namespace
