// Builds the help page that Help Topics opens: the users' help (desktop/help/mendaro-help.md),
// turned from Markdown into one HTML page that ships beside the program. The README stays
// the developers' page. Run at build time: make_help_page HELP.md OUT.html.
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_help_page HELP.md OUT.html\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QFile help(QString::fromLocal8Bit(argv[1]));
  if (!help.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  document.setMarkdown(QString::fromUtf8(help.readAll()));
  document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Mendaro Help"));
  QFile page(QString::fromLocal8Bit(argv[2]));
  if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate) || page.write(document.toHtml().toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
