// The records grid's cells as they are painted: a value is read from its start, a value
// that fits its column's bounds is shown whole (a float's exponent included), and one
// longer than that shows its start and ends with "…"; a number too wide for its column is
// never cut so that it reads as another number. What the grid paints is taken from a
// paint device that keeps the texts drawn on it.
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QRegularExpression>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QPainterPath>
#include <QStandardItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextItem>
#include <QToolTip>
#include <QTreeView>

#include "desktop/shell/grid_cell_text.h"
#include "desktop/shell/main_frame.h"
#include "desktop/shell/object_tree.h"
#include "desktop/shell/records_grid.h"
#include "desktop/shell/qt_bridge.h"
#include "engine/rows/approximate_numbers.h"
#include "gui_support.h"

namespace {

QString CopyFixture(const QTemporaryDir& dir, const char* name) {
  QString copy = dir.filePath(QString::fromLatin1(name));
  QFile::copy(Fixture(name), copy);
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  return copy;
}

// Keeps the text of every glyph run painted on it; draws nothing.
class TextEngine : public QPaintEngine {
 public:
  TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
  Type type() const override { return QPaintEngine::User; }
  QStringList texts;
};

// A device of the widget's size and resolution, so that texts are laid out as on screen.
class TextDevice : public QPaintDevice {
 public:
  explicit TextDevice(const QWidget* like)
      : size_(like->size()), dpiX_(like->logicalDpiX()), dpiY_(like->logicalDpiY()) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QStringList& Texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / (10 * dpiX_);
      case PdmHeightMM: return size_.height() * 254 / (10 * dpiY_);
      case PdmDpiX:
      case PdmPhysicalDpiX: return dpiX_;
      case PdmDpiY:
      case PdmPhysicalDpiY: return dpiY_;
      case PdmDepth: return 32;
      case PdmNumColors: return INT_MAX;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  mutable TextEngine engine_;
  QSize size_;
  int dpiX_;
  int dpiY_;
};

QStandardItem* Child(QStandardItem* parent, const QString& text) {
  for (int i = 0; parent && i < parent->rowCount(); ++i)
    if (parent->child(i)->text() == text) return parent->child(i);
  return nullptr;
}

}  // namespace

class GridCellsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  CMendaroApp app_;
  std::unique_ptr<CMainFrame> frame_;

  void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(frame_->Idle(), 120000); }
  RecordsGrid* Grid() { return frame_->findChild<RecordsGrid*>(QStringLiteral("RecordsPane")); }
  // Repairs `file` and shows `table` (of `rows` rows) in the grid; the texts its cells paint.
  void Paint(const char* file, const char* table, int rows, QStringList* painted) {
    frame_->RepairDatabase(CopyFixture(dir_, file), 1);
    WaitIdle();
    QStandardItem* item = Child(frame_->TreeModel()->Tables(), QString::fromLatin1(table));
    QVERIFY(item);
    frame_->Tree()->setCurrentIndex(item->index());
    WaitIdle();
    QTRY_COMPARE_WITH_TIMEOUT(frame_->GridRowCount(), rows, 10000);
    QApplication::processEvents();
    QWidget* cells = Grid()->View()->viewport();
    TextDevice device(cells);
    cells->render(&device);
    *painted = device.Texts();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    frame_ = std::make_unique<CMainFrame>(app_);
    frame_->SetUnattended(true);
    frame_->resize(1280, 800);
    frame_->show();
  }

  // A float and a date and time: each shown whole, from its first character to its last.
  void aValueThatFitsItsColumnIsShownWhole() {
    QStringList painted;
    Paint("v852-school-from706.mdf", "dbo.Classes", 9, &painted);
    if (QTest::currentTestFailed()) return;
    for (const char* whole : {"85.0000000000000000", "66.0000000000000000", "01/01/1900 12:00:00.000 PM", "E001"})
      QVERIFY2(painted.contains(QString::fromLatin1(whole)),
               qPrintable(whole + QStringLiteral(" in ") + painted.join('|')));
    // Nothing of the row is cut or wrapped: no text ends with the mark of a cut.
    for (const QString& text : painted) QVERIFY2(!text.endsWith(QChar(0x2026)), qPrintable(text));
  }

  // A text longer than a column may be: its start, then "…"; never its first line alone.
  void aLongerValueShowsItsStartAndAMark() {
    QStringList painted;
    Paint("v655-pubs.mdf", "dbo.titles", 18, &painted);
    if (QTest::currentTestFailed()) return;
    const QString title = QStringLiteral("Cooking with Computers: Surreptitious Balance Sheets");
    QString shown;
    for (const QString& text : painted)
      if (text.startsWith(QStringLiteral("Cooking"))) shown = text;
    QVERIFY2(!shown.isEmpty(), qPrintable(painted.join('|')));
    QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
    QString start = shown.chopped(1);
    QVERIFY2(title.startsWith(start) && start.size() > QStringLiteral("Cooking with").size(), qPrintable(shown));
    // The titles that fit are whole.
    QVERIFY2(painted.contains(QStringLiteral("The Busy Executive's Database Guide")), qPrintable(painted.join('|')));
  }

  // A number wider than its cell keeps what makes it the number it is: sign, digits before
  // the point, the point and one digit after it, and the exponent; else it shows "#"s.
  // Every width from a few pixels to the whole text, on the texts the grid shows.
  void aNumberIsCutOnlyWhereItStillReadsTheSame() {
    double real = 0;
    const QString realText = ToQString(ApproximateValueText(true, 0x3D4CCCCD, real));  // 0.05 as a real
    QCOMPARE(realText, QStringLiteral("5.000000075e-002"));
    struct Case {
      QString text;
      QString least;  // the shortest cut that keeps the number
    } cases[] = {
        {realText, QStringLiteral("5.0…e-002")},
        {QStringLiteral("5.000000000000000277555756156e-002"), QStringLiteral("5.0…e-002")},
        {QStringLiteral("-1.175494351e-038"), QStringLiteral("-1.1…e-038")},
        {QStringLiteral("85.0000000000000000"), QStringLiteral("85.0…")},
        {QStringLiteral("1567973246265311887360."), QString()},
        {QStringLiteral("1234.5600"), QStringLiteral("1234.5…")},
        {QStringLiteral("123456789"), QString()},
    };
    const QFontMetricsF metrics(QApplication::font());
    const QRegularExpression cut(QStringLiteral("^([+-]?\\d+)\\.(\\d+)\u2026([eE][+-]?\\d+)?$"));
    for (const Case& c : cases) {
      const qreal full = metrics.horizontalAdvance(c.text);
      for (qreal width = 4; width <= full + 1; width += 1) {
        QString shown = FittedNumberText(c.text, metrics, width);
        QString what = c.text + QStringLiteral(" at ") + QString::number(width) + QStringLiteral(": ") + shown;
        if (shown == c.text) {
          QVERIFY2(width >= full, qPrintable(what));
          continue;
        }
        if (shown.count(QLatin1Char('#')) == shown.size()) {
          // Only when the shortest cut does not fit; one "#" at least, else as many as fit.
          QVERIFY2(c.least.isEmpty() || metrics.horizontalAdvance(c.least) > width, qPrintable(what));
          QVERIFY2(shown.size() == 1 || metrics.horizontalAdvance(shown) <= width, qPrintable(what));
          continue;
        }
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(what));
        QRegularExpressionMatch parts = cut.match(shown);
        QVERIFY2(parts.hasMatch(), qPrintable(what));
        QString kept = parts.captured(1) + QLatin1Char('.') + parts.captured(2);
        QVERIFY2(c.text.startsWith(kept), qPrintable(what));
        QVERIFY2(c.text.endsWith(parts.captured(3)), qPrintable(what));
        QVERIFY2(c.text.contains(QLatin1Char('e')) == !parts.captured(3).isEmpty(), qPrintable(what));
      }
      QCOMPARE(FittedNumberText(c.text, metrics, full), c.text);
    }
    // Texts are the view's to cut: returned as they are.
    for (const char* text : {"Cooking with Computers", "02-22222222", "01/01/1900 12:00:00.000 PM", "180-M", "0x1F2E"})
      QCOMPARE(FittedNumberText(QString::fromLatin1(text), metrics, 10), QString::fromLatin1(text));
  }

  // A float column narrowed by the user, from wide to a few pixels: each grade shows whole,
  // or its whole number part, the point, a digit or more and "…", or "#"s; never "8…".
  // The whole value is the tool tip of a cut cell.
  void aNarrowedColumnNeverShowsAnotherNumber() {
    frame_->RepairDatabase(CopyFixture(dir_, "v852-school-from706.mdf"), 1);
    WaitIdle();
    QStandardItem* item = Child(frame_->TreeModel()->Tables(), QStringLiteral("dbo.Classes"));
    QVERIFY(item);
    frame_->Tree()->setCurrentIndex(item->index());
    WaitIdle();
    QTRY_COMPARE_WITH_TIMEOUT(frame_->GridRowCount(), 9, 10000);
    QTableView* view = Grid()->View();
    const int grade = 5;
    QCOMPARE(view->model()->headerData(grade, Qt::Horizontal).toString(), QStringLiteral("grade"));
    for (int column = 0; column < grade; ++column) view->setColumnHidden(column, true);
    view->horizontalHeader()->setMinimumSectionSize(1);
    const QRegularExpression readsTheSame(
        QStringLiteral("^(85|66|78|58|75|92|68)(\\.0{16}|\\.0+\u2026)$|^#+$"));
    int cuts = 0;
    for (int width = 200; width >= 8; width -= 3) {
      view->horizontalHeader()->resizeSection(grade, width);
      QApplication::processEvents();
      QWidget* cells = view->viewport();
      TextDevice device(cells);
      cells->render(&device);
      QStringList painted = device.Texts();
      QCOMPARE(painted.size(), 9);
      for (const QString& text : painted) {
        QVERIFY2(readsTheSame.match(text).hasMatch(),
                 qPrintable(QStringLiteral("%1 px: %2").arg(width).arg(painted.join('|'))));
        if (text.endsWith(QChar(0x2026))) ++cuts;
      }
    }
    QVERIFY(cuts > 0);
    // A cut cell has its whole value as its tool tip; a whole one none.
    QModelIndex first = view->model()->index(0, grade);
    for (int width : {30, 200}) {
      view->horizontalHeader()->resizeSection(grade, width);
      QApplication::processEvents();
      QPoint at = view->visualRect(first).center();
      QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
      QApplication::sendEvent(view->viewport(), &help);
      if (width == 30)
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("85.0000000000000000"));
      else
        QTRY_VERIFY2(QToolTip::text().isEmpty(), qPrintable(QToolTip::text()));
    }
    for (int column = 0; column < grade; ++column) view->setColumnHidden(column, false);
  }

  void cleanupTestCase() { frame_.reset(); }
};

QTEST_MAIN(GridCellsTest)
#include "grid_cells_test.moc"
