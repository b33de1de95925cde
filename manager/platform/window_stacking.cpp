#include "manager/platform/window_stacking.h"

#include <QWidget>

namespace veldra::platform {

bool isTopmost(const QWidget* window) {
  return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void setTopmost(QWidget* window, bool topmost) {
  if (isTopmost(window) == topmost) return;
  const bool shown = window->isVisible();
  const Qt::WindowStates states = window->windowState();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
  if (shown) {
    window->setWindowState(states);
    window->show();
  }
}

void bringToFront(QWidget* window, bool stayTopmost) {
  setTopmost(window, true);
  if (!stayTopmost) setTopmost(window, false);
  window->raise();
  window->activateWindow();
}

}  // namespace veldra::platform
