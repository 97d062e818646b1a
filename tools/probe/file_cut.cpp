/*
 * Cuts a file once after a set number of progress steps, through one global countdown that arming
 * fills and each step lowers.
 */
#include "tools/probe/file_cut.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Cut {
  std::string file;
  long long stepsLeft = -1;  // -1: not armed, or done
  long long bytes = 0;
};
Cut g_cut;

void CutNow() {
  if (::truncate(g_cut.file.c_str(), static_cast<off_t>(g_cut.bytes)) != 0)
    std::fprintf(stderr, "\ncannot cut %s\n", g_cut.file.c_str());
  g_cut.stepsLeft = -1;
}

}  // namespace

void ArmFileCut(const char* databaseFile) {
  const char* setting = std::getenv("MENDARO_PROBE_CUT");
  long long steps = 0, bytes = 0;
  if (!setting || std::sscanf(setting, "%lld:%lld", &steps, &bytes) != 2 || steps < 0 || bytes < 0) return;
  g_cut = {databaseFile, steps, bytes};
  if (steps == 0) CutNow();
}

void FileCutStep() {
  // Armed with 3, the third call cuts; at -1 the first test fails, so later calls do nothing.
  if (g_cut.stepsLeft > 0 && --g_cut.stepsLeft == 0) CutNow();
}
