// What the windows look like beyond their geometry: the font of their captions and the language
// of Qt's own dialogs and buttons.
#pragma once

#include <QFont>

class QCoreApplication;

namespace veldra::ui {

// The captions' font: a narrow sans serif whose metrics fit every caption in the fixed
// geometry of its control ("Liberation Sans Narrow", 11 px; fontconfig falls back to a similar
// sans serif where it is missing).
QFont windowFont();

// Loads Qt's Portuguese (Brazil) translations (qtbase_pt_BR) from Qt's translations folder, or
// failing that from a "translations" folder beside the program, and installs them into the
// application, so that standard buttons and file dialogs speak Portuguese. False when no
// translation file was found (the texts stay English).
bool installPortugueseTranslations(QCoreApplication& application);

// The busy cursor over every window of the application while the object lives: the sign of life
// of the disabled windows while an outside program runs.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace veldra::ui
