// The save wizard: the output kind, then for a server its connection page and the saving
// speed, for files the destination folder. Back returns one page with its entries kept;
// Cancel on any page ends the wizard; the answer is confirmed only by the last page's Save.
#pragma once

#include <cstdint>
#include <functional>

#include "desktop/dialogs/save_folder_page.h"
#include "desktop/dialogs/save_output_page.h"
#include "desktop/dialogs/save_server_page.h"
#include "desktop/dialogs/save_speed_page.h"
#include "desktop/tasks/save_answer.h"

struct SaveWizardInput {
  uint8_t scanMode = 1;       // proposes the saving speed
  QString databaseFileName;   // names the destination subfolder
  QString desktopFolder;      // where the destination starts; empty: the user's desktop
  QString helpPage;           // the help link of the first page
  SaveServerPageInput server; // its liveDatabase is set from the first page's choice
  std::function<QString(QWidget*)> chooseFolder;  // the folder picker of the folder page
};

SaveAnswer RunSaveWizard(const SaveWizardInput& input, QWidget* parent = nullptr);
