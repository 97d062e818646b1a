// The dialogs the screenshot program pictures, each built and filled as in use.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

struct ScreenshotDialog {
  QString name;
  std::function<std::unique_ptr<QWidget>()> make;
};

std::vector<ScreenshotDialog> ScreenshotDialogs();
