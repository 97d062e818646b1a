// A start of the program after whatever earlier runs left in the temporary and runtime
// folders: the first start always becomes the first and answers a later start.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "desktop/shell/instance_channel.h"
#include "platform/ipc/private_folder.h"

namespace {

// What runs of the program and of the tests leave behind, in the folders of `root`.
enum class Leftover { kNothing, kFoldersOfASave, kADeadFirstStart };

}  // namespace

class InstanceChannelTest : public QObject {
  Q_OBJECT

 private slots:
  void aStartBecomesFirstWhateverEarlierRunsLeft_data() {
    QTest::addColumn<bool>("runtimeSet");
    QTest::addColumn<int>("leftover");
    for (bool runtime : {false, true}) {
      const char* where = runtime ? "runtime folder set" : "no runtime folder";
      QTest::addRow("%s, nothing left", where) << runtime << int(Leftover::kNothing);
      QTest::addRow("%s, the folders of a server save", where) << runtime << int(Leftover::kFoldersOfASave);
      QTest::addRow("%s, a first start that died", where) << runtime << int(Leftover::kADeadFirstStart);
    }
  }

  void aStartBecomesFirstWhateverEarlierRunsLeft() {
    QFETCH(bool, runtimeSet);
    QFETCH(int, leftover);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    QDir(root.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", root.filePath(QStringLiteral("tmp")).toUtf8());
    if (runtimeSet) qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run")).toUtf8());
    else qunsetenv("XDG_RUNTIME_DIR");

    if (leftover == int(Leftover::kFoldersOfASave)) {
      // The folders a server save and the test suite make, and the one folder per user that
      // the program once kept its large values in.
      for (const char* kind : {"pipes", "reports", "values"}) {
        std::string folder;
        QVERIFY(platform::ipc::UserFolder(kind, folder));
      }
      QVERIFY(QDir(root.filePath(QStringLiteral("tmp"))).mkpath(QStringLiteral("mendaro-") + QString::number(getuid()) +
                                                                   QStringLiteral("/Temp")));
    } else if (leftover == int(Leftover::kADeadFirstStart)) {
      pid_t child = fork();
      if (child == 0) {
        InstanceChannel dying;
        _exit(dying.BecomeFirst() ? 0 : 1);  // lock file and socket stay behind
      }
      int status = 0;
      waitpid(child, &status, 0);
      QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    {
      InstanceChannel first;
      QVERIFY(first.BecomeFirst());
      QString handed = QStringLiteral("none");
      first.SetReceiver([&handed](const QString& path) {
        handed = path;
        return QString();
      });
      QString answer = QStringLiteral("no answer");
      bool refused = false;
      std::thread later([&] {
        InstanceChannel second;
        refused = !second.BecomeFirst();
        answer = second.HandOver(QStringLiteral("/data/db.mdf"));
      });
      QTRY_VERIFY_WITH_TIMEOUT(answer != QStringLiteral("no answer"), 10000);
      later.join();
      QVERIFY(refused);
      QCOMPARE(answer, QString());
      QCOMPARE(handed, QStringLiteral("/data/db.mdf"));
    }
    if (oldTmp.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", oldTmp);
    if (oldRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", oldRuntime);
  }
};

QTEST_GUILESS_MAIN(InstanceChannelTest)
#include "instance_channel_test.moc"
