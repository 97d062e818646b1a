// Builds the help page that Help Topics opens: the README, turned from Markdown into one
// HTML page that ships beside the program. Run at build time: make_help_page README OUT.
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_help_page README.md OUT.html\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QFile readme(QString::fromLocal8Bit(argv[1]));
  if (!readme.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  document.setMarkdown(QString::fromUtf8(readme.readAll()));
  document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Mendaro Help"));
  QFile page(QString::fromLocal8Bit(argv[2]));
  if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(document.toHtml().toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
