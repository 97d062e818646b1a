#include "gui_support.h"

#include <memory>

void OnNextModal(std::function<void(QWidget*)> act, int timeoutMs) {
  QWidget* before = QApplication::activeModalWidget();
  auto waited = std::make_shared<int>(0);
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act, before, waited, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    *waited += 10;
    if ((modal && modal != before) || *waited > timeoutMs) {
      timer->stop();
      timer->deleteLater();
      if (modal && modal != before) act(modal);
    }
  });
  timer->start();
}
