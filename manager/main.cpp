// veldra-manager: the launcher window (main) and the set-up window (hidden until asked for).
// "veldra-manager --version" prints the version and exits.
#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstring>

#include "manager/ui/appearance.h"
#include "manager/ui/services.h"
#include "manager/ui/tform1.h"
#include "manager/ui/tform2.h"

int main(int argc, char** argv) {
  // Before the application: printing the version needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("veldra-manager " VELDRA_VERSION);
      return 0;
    }
  }
  QApplication application(argc, argv);
  const QString title = QStringLiteral("VELDRA - Gerenciador de Programas - v1.0");
  QApplication::setApplicationName(QStringLiteral("veldra-manager"));
  QApplication::setApplicationVersion(QStringLiteral(VELDRA_VERSION));
  QApplication::setApplicationDisplayName(title);
  veldra::ui::installPortugueseTranslations(application);

  const veldra::ui::Services services = veldra::ui::defaultServices();
  veldra::ui::TForm1 launcher(services);
  veldra::ui::TForm2 setUp(&launcher, services);
  launcher.setProcessorWindow(&setUp, [&setUp] { setUp.open(); });
  launcher.show();
  return QApplication::exec();
}
