// "Select Database Version": asked when the file's version numbers do not settle its
// on-disk layout. The answer is the profile of the last radio button clicked, OK without a
// click (which changes nothing), or Cancel.
#pragma once

#include "desktop/dialogs/look.h"
#include "engine/prompts.h"

class VersionDialog : public MendaroDialog {
  Q_OBJECT
 public:
  // `reason`: why the version is asked for (a damaged boot page, versions no layout
  // matches), shown above the choices; none when empty.
  explicit VersionDialog(QWidget* parent = nullptr, const QString& reason = {});
  VersionChoice Choice() const { return result() == QDialog::Accepted ? clicked_ : VersionChoice::kCancelled; }
  static VersionChoice Ask(QWidget* parent, const QString& reason = {});

 private:
  VersionChoice clicked_ = VersionChoice::kConfirmedWithoutChoice;
};
