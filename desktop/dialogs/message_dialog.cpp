/*
 * Shows a picture beside a text, with either one OK button or Yes and No, and turns the button
 * pressed into a bool. The constructor builds everything from the request, and Show runs such a
 * box modally on the stack. OK and Yes accept the dialog and No rejects it, so the dialog result
 * is the answer and no further state is kept.
 */
#include "desktop/dialogs/message_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/dialogs/pictures.h"

// A caption in the request wins. Without one, the title is looked up from the message type and
// kind, so the kind has no effect on a box that brings its own caption.
MessageDialog::MessageDialog(const MessageRequest& request, QWidget* parent)
    : MendaroDialog(request.caption.isEmpty() ? QString::fromStdU16String(MessageCaption(request.type, request.kind))
                                              : request.caption,
                    parent) {
  setObjectName(QStringLiteral("messageDialog"));
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("picture"));
  // A type other than error or question falls through to the information picture.
  PictureKind kind = request.type == MessageType::kError      ? PictureKind::kError
                     : request.type == MessageType::kQuestion ? PictureKind::kQuestion
                                                              : PictureKind::kInformation;
  SetPicture(picture, kind, request.dpi);

  // Works on a copy, since the request is const. CR LF pairs become single line feeds, and
  // trimming drops blank lines at either end, so a text that starts with a line break still begins
  // level with the picture.
  QString text = request.text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  auto* message = new QLabel(text.trimmed(), this);
  message->setObjectName(QStringLiteral("text"));
  // Names read from a damaged file are shown as they are, never as markup.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  // A word-wrapped label can shrink to a narrow, tall column; the minimum width keeps the lines
  // readable.
  message->setMinimumWidth(440);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* top = new QHBoxLayout;
  top->setSpacing(18);
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addWidget(message, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // No is the primary button and holds the focus, so a stray press of the space bar gives the
  // harmless answer. Enter does nothing here, as in the base dialog.
  if (request.type == MessageType::kQuestion) {
    QPushButton* yes = MakeButton(QStringLiteral("Yes"), ButtonRole::kSecondary, this);
    QPushButton* no = MakeButton(QStringLiteral("No"), ButtonRole::kPrimary, this);
    yes->setObjectName(QStringLiteral("yes"));
    no->setObjectName(QStringLiteral("no"));
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    no->setFocus();
  } else {
    QPushButton* ok = MakeButton(QStringLiteral("OK"), ButtonRole::kPrimary, this);
    ok->setObjectName(QStringLiteral("ok"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    ok->setFocus();
  }

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 12);
  layout->addLayout(top, 1);
  layout->addSpacing(10);
  layout->addWidget(MakeSeparator(this));
  layout->addLayout(buttons);
}

// exec() blocks until the box is closed. Any result other than Accepted counts as No.
bool MessageDialog::Show(const MessageRequest& request, QWidget* parent) {
  MessageDialog box(request, parent);
  return box.exec() == QDialog::Accepted;
}
