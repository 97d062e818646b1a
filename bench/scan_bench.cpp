// The page scan of a large database file, as a ratio to reading the same file in the same
// run (both with the file in the page cache).
//
//   scan_bench [MEGABYTES] [FIXTURE]
//
// Copies a real primary file (default v655-pubs.mdf from $MENDARO_FIXTURES, else the
// fixtures folder beside the repository) to the temporary folder, appends synthetic data
// pages of user tables up to MEGABYTES (default 1024), and times: reading the file, the
// scan with the thread count chosen by the drive, and the scan on one and on eight
// threads. The ratios are to reading the file with 4 MB reads; the time of `cat` is
// shown beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/recovery_tool.h"
#include "engine/scan/page.h"
#include "engine/scan/page_scan.h"
#include "platform/file.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

fs::path FixturesFolder() {
  if (const char* env = std::getenv("MENDARO_FIXTURES"); env && *env) return env;
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "shared" / "fixtures";
}

// Data pages of a few user tables, slot 0 at the end of the header, some rows in them.
void AppendDataPages(const fs::path& path, int64_t targetBytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  int64_t size = static_cast<int64_t>(fs::file_size(path));
  std::vector<uint8_t> page(kPageSize);
  uint32_t seed = 12345;
  for (int64_t offset = size; offset + static_cast<int64_t>(kPageSize) <= targetBytes; offset += kPageSize) {
    std::fill(page.begin(), page.end(), 0);
    for (size_t i = 96; i < 4096; ++i) {
      seed = seed * 1103515245 + 12345;
      page[i] = static_cast<uint8_t>(seed >> 16);
    }
    uint32_t objectId = 245575913 + static_cast<uint32_t>((offset / kPageSize) % 7) * 16;
    page[0] = 0x01;
    page[1] = 0x01;
    std::memcpy(&page[24], &objectId, 4);
    page[22] = 1;
    page[8190] = 96;
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs: what the machine can do, without the noise of others.
double Best(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, Seconds(work));
  return best;
}

void ReadWholeFile(const fs::path& path) {
  platform::ReadOnlyFile file(text::Utf8ToUtf16(path.string()));
  std::vector<uint8_t> buffer(4 << 20);
  int64_t offset = 0;
  while (size_t n = file.ReadAt(offset, buffer.data(), buffer.size())) offset += static_cast<int64_t>(n);
}

size_t ScanOnce(const fs::path& path, int threads) {
  AppState app;
  CSqlRecoveryTool tool(app);
  app.m_pRecoveryTool = &tool;
  SelectDatabaseFile(app, text::Utf8ToUtf16(path.string()));
  app.m_bVersion2008 = 1;
  tool.m_nScanThreads = threads;
  tool.FindSecondaryFiles();
  if (!tool.ScanPagesParallel()) std::fprintf(stderr, "scan failed\n");
  size_t listed = 0;
  for (int i = 0; i < CSqlRecoveryTool::kPageListCount; ++i) listed += tool.PageList(i).size();
  return listed;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
  std::string fixture = argc > 2 ? argv[2] : "v655-pubs.mdf";
  fs::path source = FixturesFolder() / fixture;
  fs::path path = fs::temp_directory_path() / ("scan_bench_" + std::to_string(getpid()) + ".mdf");
  std::error_code error;
  if (!fs::copy_file(source, path, fs::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "cannot copy %s: %s\n", source.c_str(), error.message().c_str());
    return 1;
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  AppendDataPages(path, megabytes << 20);
  int64_t bytes = static_cast<int64_t>(fs::file_size(path));

  ReadWholeFile(path);  // into the page cache
  const int runs = 5;
  double read = Best(runs, [&] { ReadWholeFile(path); });
  std::string catCommand = "cat '" + path.string() + "' > /dev/null";
  double cat = Best(runs, [&] {
    if (std::system(catCommand.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
  });
  size_t listed = 0;
  double scan = Best(runs, [&] { listed = ScanOnce(path, 0); });
  double scanOneThread = Best(runs, [&] { ScanOnce(path, 1); });
  double scanEightThreads = Best(runs, [&] { ScanOnce(path, 8); });
  int automatic = ScanThreadsForFile(text::Utf8ToUtf16(path.string()), bytes, 4 << 20);
  fs::remove(path, error);

  double gigabytes = static_cast<double>(bytes) / (1 << 30);
  std::printf("file %.2f GB, %zu catalogue pages listed\n", gigabytes, listed);
  std::printf("read        %.3f s  %.2f GB/s (cat: %.3f s)\n", read, gigabytes / read, cat);
  std::printf("scan        %.3f s  ratio to read %.2f (%d threads, chosen by the drive)\n", scan, scan / read,
              automatic);
  std::printf("scan        %.3f s  ratio to read %.2f (1 thread)\n", scanOneThread, scanOneThread / read);
  std::printf("scan        %.3f s  ratio to read %.2f (8 threads)\n", scanEightThreads, scanEightThreads / read);
  return 0;
}
