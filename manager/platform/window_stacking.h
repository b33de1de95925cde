// Window stacking: the topmost band (a window that stays above all others) and bringing a
// window to the front. Qt Widgets; the one part of the platform layer that needs windows.
#pragma once

class QWidget;

namespace veldra::platform {

bool isTopmost(const QWidget* window);

// Puts the window into the topmost band or takes it out. Changing the band hides a shown
// window on some systems; it is shown again in the state it had.
void setTopmost(QWidget* window, bool topmost);

// Enters the topmost band and, unless `stayTopmost`, at once leaves it, then raises and
// activates the window: the way to bring a window in front of another program's.
void bringToFront(QWidget* window, bool stayTopmost = false);

}  // namespace veldra::platform
