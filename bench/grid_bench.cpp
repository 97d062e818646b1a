// Opening a very large table in the records grid of the real main window.
//
// A real fixture's table grown large (the shared grow_table.py copies its data pages into
// new extents its IAM page maps; dbo.roysched of v655-pubs.mdf holds 86 rows a page, so
// 2800 MB give some 31 million rows, 1 GB some 11 million) is repaired in the main window
// on the offscreen platform, then clicked in the tree as a user does, three times with
// another table shown in between. Timed from the click: the first rows on screen, and the
// last row on screen after a jump to the end (which waits for the table's pages to be
// indexed). The peak resident size is the whole process's, repair included; the processor
// time of one opening (every thread) tells what a busy machine hides.
//
// Usage: grid_bench [MEGABYTES [FIXTURE TABLE IAM_PAGE]]
//        (default 2800 MB of dbo.roysched of v655-pubs.mdf, whose IAM page is 1:195)
// Needs python3; the grown file lives under $TMPDIR and is removed at the end. Prints one
// line of figures (best of the three clicks; the peak over all), with the cores and load.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardItem>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "desktop/shell/records_grid.h"
#include "desktop/shell/rows_model.h"

namespace {

namespace fs = std::filesystem;

std::string LoadText() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QStandardItem* TableNode(CMainFrame& frame, const QString& name) {
  QStandardItem* tables = frame.TreeModel()->Tables();
  for (int i = 0; tables && i < tables->rowCount(); ++i)
    if (tables->child(i)->text() == name) return tables->child(i);
  return nullptr;
}

// Runs the event loop until `done` holds; false after `seconds`. The loop sleeps between
// events, as the window's own does: a loop that spins takes a core from the walk it times.
// A short timer wakes it to look again at what no event announces.
template <typename Done>
bool Until(Done done, double seconds) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(2);
  while (!done()) {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (timer.elapsed() > seconds * 1000) return false;
  }
  return true;
}

struct Click {
  double firstRows = -1;
  double lastRow = -1;
  double processor = 0;
  int rows = 0;
};

// One click on the table: the first rows painted, then the jump to the last row.
Click OpenTable(CMainFrame& frame, QStandardItem* table) {
  auto* grid = frame.findChild<RecordsGrid*>(QStringLiteral("RecordsPane"));
  RowsModel* model = grid->Model();
  Click click;
  double processor = ProcessorSeconds();
  QElapsedTimer timer;
  timer.start();
  frame.Tree()->setCurrentIndex(table->index());
  if (!Until([&] { return frame.GridRowCount() > 0; }, 60)) return click;
  // What the view paints: the texts of the rows on screen.
  grid->View()->viewport()->repaint();
  if (model->data(model->index(0, 0), Qt::DisplayRole).toString().isEmpty()) return click;
  click.firstRows = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (!Until([&] { return frame.Idle(); }, 600)) return click;
  // Ctrl+End, as a user goes to the last row.
  grid->GoToRow(model->TotalRows() - 1);
  grid->View()->viewport()->repaint();
  int onScreen = static_cast<int>(model->TotalRows() - 1 - model->FirstRow());
  if (onScreen < 0 || onScreen >= model->rowCount()) return click;
  if (model->data(model->index(onScreen, 0), Qt::DisplayRole).toString().isEmpty()) return click;
  click.lastRow = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  click.processor = ProcessorSeconds() - processor;
  click.rows = frame.GridRowCount();
  return click;
}

// The shared folder (fixtures and tools) beside the repository or beside one of its parents.
fs::path SharedFolder() {
  fs::path source = fs::weakly_canonical(MENDARO_SOURCE_DIR);
  for (fs::path up = source.parent_path(); up.has_relative_path(); up = up.parent_path())
    if (fs::exists(up / "shared" / "tools")) return up / "shared";
  return source.parent_path() / "shared";
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  int megabytes = argc > 1 ? std::atoi(argv[1]) : 2800;
  std::string fixture = argc > 4 ? argv[2] : (SharedFolder() / "fixtures" / "v655-pubs.mdf").string();
  QString tableName = QString::fromLocal8Bit(argc > 4 ? argv[3] : "dbo.roysched");
  std::string iamPage = argc > 4 ? argv[4] : "195";
  const std::string grow = (SharedFolder() / "tools" / "grow_table.py").string();

  fs::path folder = fs::temp_directory_path() / ("mendaro-grid-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path grown = folder / "grown.mdf";
  std::printf("machine: %u cores, load %s\n", std::thread::hardware_concurrency(), LoadText().c_str());
  std::fflush(stdout);
  std::string command = "python3 '" + grow + "' '" + fixture + "' '" + grown.string() + "' " + iamPage + " " +
                        std::to_string(megabytes) + " > /dev/null";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "growing %s failed\n", fixture.c_str());
    fs::remove_all(folder);
    return 1;
  }

  int exitCode = 1;
  {
    QApplication application(argc, argv);
    CMendaroApp app;
    CMainFrame frame(app);
    frame.SetUnattended(true);
    frame.show();
    QString path = QString::fromStdString(grown.string());
    frame.SetDatabaseChooser([path] {
      DatabaseChoice choice;
      choice.confirmed = true;
      choice.path = path;
      return choice;
    });
    frame.OnSelectDatabase();
    QStandardItem* table = nullptr;
    QStandardItem* other = nullptr;
    if (Until([&] { return frame.Idle(); }, 1800)) {
      table = TableNode(frame, tableName);
      QStandardItem* tables = frame.TreeModel()->Tables();
      for (int i = 0; tables && i < tables->rowCount() && !other; ++i)
        if (tables->child(i) != table) other = tables->child(i);
    }
    if (!table || !other) {
      std::fprintf(stderr, "the repair of the grown file gave no table %s\n", qPrintable(tableName));
    } else {
      Click best;
      best.firstRows = best.lastRow = best.processor = 1e30;
      bool complete = true;
      for (int run = 0; run < 3 && complete; ++run) {
        Click click = OpenTable(frame, table);
        complete = click.lastRow >= 0;
        best.firstRows = std::min(best.firstRows, click.firstRows);
        best.lastRow = std::min(best.lastRow, click.lastRow);
        best.processor = std::min(best.processor, click.processor);
        best.rows = click.rows;
        // Another table in between: leaving the large one frees what it held.
        frame.Tree()->setCurrentIndex(other->index());
        Until([&] { return frame.Idle(); }, 60);
      }
      if (complete) {
        std::printf("first rows %.3f s, last row %.3f s, rows %d, peak %.0f MB\n", best.firstRows, best.lastRow,
                    best.rows, PeakMegabytes());
        std::printf("processor time of one opening (all threads): %.3f s\n", best.processor);
        exitCode = 0;
      } else {
        std::fprintf(stderr, "the table's rows did not come\n");
      }
    }
  }
  std::printf("load after: %s\n", LoadText().c_str());
  fs::remove_all(folder);
  return exitCode;
}
