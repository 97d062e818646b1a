// Saving rows into files, timed against reading the same bytes.
//
// 1. A real fixture's table grown to about 1 GB (the shared grow_table.py copies its data
//    pages into new extents its IAM page maps) is exported to CSV by `probe export` on
//    every core, and timed against `cat` of the same file in the same run, with the page
//    cache warm for both. The probe's peak resident size is reported too.
//    The export's parts are on the disk when it ends, so it is also timed against a copy
//    of the file that is on the disk when it ends (`cat FILE > OUT && sync -f OUT`): the
//    two in turn, several pairs, the medians and the median of the pairs' ratios.
// 2. Rows per second on one thread, for a five-column table of int, int, money, smallint
//    and real (no fixture has this shape: it is built from synthetic pages), decoded alone
//    and saved to CSV, and for the grown real table (`probe export --threads 1`).
//
// Usage: export_bench [MEGABYTES [FIXTURE TABLE IAM_PAGE]]
//        export_bench one [EXTENTS]: only the five-column table on one thread
//        (default 1024 MB of dbo.roysched of v655-pubs.mdf, whose IAM page is 1:195)
// Needs python3; the big files live under $TMPDIR and are removed at the end. The machine
// may be shared: the figures are the best of three runs (medians of pairs against the
// durable copy), and the load is printed with them.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/rows/export_parts.h"
#include "platform/text.h"
#include "bench/synthetic_table.h"
#include "tests/support/page_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;
constexpr int kPairs = 7;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct ChildRun {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

// Runs `argv` with standard output into `stdoutPath`; wall time and peak resident size.
ChildRun Run(const std::vector<std::string>& argv, const std::string& stdoutPath = "/dev/null") {
  ChildRun run;
  std::fflush(stdout);
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen(stdoutPath.c_str(), "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = Seconds(start);
  run.peakKilobytes = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Removes what an earlier run wrote, and lets the file system finish with that (the freed
// blocks may be discarded at its next commit) before the next run is timed, so that no run
// pays for the one before.
void Clear(const fs::path& path) {
  fs::remove_all(path);
  int fd = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

double BestOf(const std::vector<std::string>& argv, long* peak = nullptr, const std::string& before = "") {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    if (!before.empty()) Clear(before);
    ChildRun run = Run(argv);
    best = std::min(best, run.seconds);
    if (peak) *peak = std::max(*peak, run.peakKilobytes);
  }
  return best;
}

// cat of the file into /dev/null, through the shell as a user types it.
double CatSeconds(const fs::path& file) {
  return BestOf({"sh", "-c", "cat '" + file.string() + "' > /dev/null"});
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The export against a copy of the file that is on the disk when it ends, in turn, each
// into a folder or file of its own made anew: medians of each and of the pairs' ratios.
struct DurablePairs {
  double exportSeconds = 0, copySeconds = 0, ratio = 0, lowest = 0, highest = 0;
};

DurablePairs ExportAgainstDurableCopy(const std::vector<std::string>& exportArgv, const fs::path& out,
                                      const fs::path& file, const fs::path& copy) {
  std::vector<double> exports, copies, ratios;
  const std::string durableCopy = "cat '" + file.string() + "' > '" + copy.string() + "' && sync -f '" + copy.string() + "'";
  for (int i = 0; i < kPairs; ++i) {
    Clear(out);
    ChildRun exported = Run(exportArgv);
    Clear(copy);
    ChildRun copied = Run({"sh", "-c", durableCopy});
    if (exported.status != 0 || copied.status != 0) continue;
    exports.push_back(exported.seconds);
    copies.push_back(copied.seconds);
    ratios.push_back(exported.seconds / copied.seconds);
  }
  Clear(out);
  Clear(copy);
  DurablePairs pairs;
  if (ratios.empty()) return pairs;
  pairs.exportSeconds = Median(exports);
  pairs.copySeconds = Median(copies);
  pairs.ratio = Median(ratios);
  pairs.lowest = *std::min_element(ratios.begin(), ratios.end());
  pairs.highest = *std::max_element(ratios.begin(), ratios.end());
  return pairs;
}

std::string LoadText() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// ---- the five-column table, on one thread ----------------------------------------------

std::vector<uint8_t> FiveColumnRecord(uint32_t n) {
  PlainRecordSpec spec;
  auto put = [&](uint64_t v, size_t width) {
    std::vector<uint8_t> bytes = LE(v, width);
    spec.fixed.insert(spec.fixed.end(), bytes.begin(), bytes.end());
  };
  put(n, 4);
  put(n * 7u + 3u, 4);
  put(static_cast<uint64_t>(n % 100000) * 12345u, 8);
  put(n % 30000, 2);
  float rate = static_cast<float>(n % 1000) / 7.0f;
  uint32_t bits = 0;
  std::memcpy(&bits, &rate, 4);
  put(bits, 4);
  spec.columnCount = 5;
  return BuildPlainRecord(spec);
}

// A, B int; Price money; Qty smallint; Rate real.
uint64_t WriteFiveColumnTable(const fs::path& path, size_t extents, StructTableInfo& table) {
  uint64_t rows = bench::WriteSyntheticTable(path, extents, u"dbo.Five", FiveColumnRecord, table);
  bench::AddColumns(table, {{u"A", sqltype::kInt, 4, 4},
                            {u"B", sqltype::kInt, 4, 8},
                            {u"Price", sqltype::kMoney, 8, 12},
                            {u"Qty", sqltype::kSmallInt, 2, 20},
                            {u"Rate", sqltype::kReal, 4, 22}});
  return rows;
}

// Takes the decoded rows and keeps none: decoding alone.
class CountingOutput : public RowOutput {
 public:
  bool WriteRow(const RecordPlan&, const std::vector<ColumnValue>&) override { return true; }
};

// One pass over the five-column table on one thread: decoded alone, or saved into CSV
// parts when `csv`. Seconds, or a negative number when rows went missing.
double FiveColumnPass(const fs::path& path, const fs::path& folder, StructTableInfo& table, uint64_t rows, bool csv) {
  AppState app;
  EngineEvents events;
  CSqlRecoveryTool tool(app, &events);
  SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
  app.m_arrNdfFiles.push_back({1, app.m_strDatabaseFileName, app.m_strDatabasePath, 1, 0});
  app.m_bVersion2005 = app.m_bVersion2008 = 1;
  app.m_nSaveFormat = SAVE_FORMAT_CSV;
  fs::path out = folder / "five-parts";
  fs::remove_all(out);
  fs::create_directories(out);
  app.m_strExportFolder = text::Utf8ToUtf16(out.string() + "/");
  tool.m_nRowThreads = 1;
  tool.m_pCurrentTable = &table;
  auto start = Clock::now();
  CExportParts parts(tool, table);
  CountingOutput counting;
  if (csv) {
    parts.OpenFirstPart();
    tool.m_pRowOutput = &parts;
  } else {
    tool.m_pRowOutput = &counting;
  }
  tool.RecoverTableRowsByIam2005(table, ROW_MODE_SAVE, 0);
  tool.m_pRowOutput = nullptr;
  if (csv) parts.CloseLastPart();
  double seconds = Seconds(start);
  return static_cast<uint64_t>(app.m_nRecordCount.load()) == rows ? seconds : -1;
}

// Rows per second of the five-column table on one thread, decoded alone and saved to CSV.
// The passes alternate, so that both see the same moments of a shared machine; the best
// of many short passes.
void FiveColumnRowsPerSecond(const fs::path& folder, size_t extents, uint64_t& rows, double& decodeRate,
                             double& csvRate) {
  fs::path path = folder / "five.mdf";
  StructTableInfo table;
  rows = WriteFiveColumnTable(path, extents, table);
  decodeRate = csvRate = 0;
  std::string cat = "cat '" + path.string() + "' > /dev/null";
  if (std::system(cat.c_str()) != 0) return;
  double bestDecode = 1e30, bestCsv = 1e30;
  for (int i = 0; i < 5 * kRuns; ++i) {
    double decode = FiveColumnPass(path, folder, table, rows, false);
    double csv = FiveColumnPass(path, folder, table, rows, true);
    if (decode < 0 || csv < 0) return;
    bestDecode = std::min(bestDecode, decode);
    bestCsv = std::min(bestCsv, csv);
  }
  fs::remove_all(folder / "five-parts");
  fs::remove(path);
  decodeRate = static_cast<double>(rows) / bestDecode;
  csvRate = static_cast<double>(rows) / bestCsv;
}

}  // namespace

int main(int argc, char** argv) {
  bool onlyFive = argc > 1 && std::string(argv[1]) == "one";
  int megabytes = argc > 1 && !onlyFive ? std::atoi(argv[1]) : 1024;
  std::string fixture = argc > 4 ? argv[2] : std::string(MENDARO_SOURCE_DIR "/../shared/fixtures/v655-pubs.mdf");
  std::string tableName = argc > 4 ? argv[3] : "dbo.roysched";
  std::string iamPage = argc > 4 ? argv[4] : "195";
  const std::string probe = MENDARO_PROBE;
  const std::string grow = MENDARO_SOURCE_DIR "/../shared/tools/grow_table.py";

  fs::path folder = fs::temp_directory_path() / ("mendaro-export-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path grown = folder / "grown.mdf";
  std::printf("machine: %u cores, load %s\n", std::thread::hardware_concurrency(), LoadText().c_str());

  uint64_t fiveRows = 0;
  // 1200 extents: 9600 pages, 75 MB.
  size_t extents = onlyFive && argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1200;
  double decodeRate = 0, fiveRate = 0;
  FiveColumnRowsPerSecond(folder, extents, fiveRows, decodeRate, fiveRate);
  std::printf("one thread, int/int/money/smallint/real: %llu rows decoded at %.2f million rows/s, "
              "saved to CSV at %.2f million rows/s\n",
              static_cast<unsigned long long>(fiveRows), decodeRate / 1e6, fiveRate / 1e6);
  if (onlyFive) {
    fs::remove_all(folder);
    return 0;
  }

  if (Run({"python3", grow, fixture, grown.string(), iamPage, std::to_string(megabytes)}).status != 0) {
    std::fprintf(stderr, "growing %s failed\n", fixture.c_str());
    fs::remove_all(folder);
    return 1;
  }
  double size = static_cast<double>(fs::file_size(grown)) / (1024.0 * 1024.0);
  fs::path out = folder / "parts";
  // Warm the cache, and count the rows.
  Run({"sh", "-c", "cat '" + grown.string() + "' > /dev/null"});
  Run({probe, "export", grown.string(), out.string(), "--format", "csv", tableName}, (folder / "rows.txt").string());
  std::ifstream rowsText(folder / "rows.txt");
  std::string line;
  std::getline(rowsText, line);
  long long rows = 0;
  if (size_t at = line.rfind("rows "); at != std::string::npos) rows = std::atoll(line.c_str() + at + 5);

  double catSeconds = CatSeconds(grown);
  long peak = 0;
  double exportSeconds =
      BestOf({probe, "export", grown.string(), out.string(), "--format", "csv", tableName}, &peak, out.string());
  double oneThreadSeconds = BestOf(
      {probe, "export", grown.string(), out.string(), "--format", "csv", tableName, "--threads", "1"}, nullptr,
      out.string());
  std::printf("grown %s of %s: %.0f MB, %lld rows\n", tableName.c_str(), fs::path(fixture).filename().c_str(), size,
              rows);
  std::printf("cat: %.3f s; CSV export on all cores: %.3f s; ratio %.1f; peak resident %.1f MB\n", catSeconds,
              exportSeconds, exportSeconds / catSeconds, static_cast<double>(peak) / 1024.0);
  std::printf("CSV export on one thread: %.3f s, %.2f million rows/s (catalogue read included)\n", oneThreadSeconds,
              static_cast<double>(rows) / oneThreadSeconds / 1e6);
  std::printf("load before the pairs: %s\n", LoadText().c_str());
  DurablePairs durable = ExportAgainstDurableCopy(
      {probe, "export", grown.string(), out.string(), "--format", "csv", tableName}, out, grown, folder / "copy.mdf");
  std::printf("durable copy (cat FILE > OUT && sync -f OUT): median %.3f s; CSV export on all cores, parts on the "
              "disk: median %.3f s; ratio median %.2f (lowest %.2f, highest %.2f) over %d pairs\n",
              durable.copySeconds, durable.exportSeconds, durable.ratio, durable.lowest, durable.highest, kPairs);
  std::printf("load after: %s\n", LoadText().c_str());
  fs::remove_all(folder);
  return 0;
}
