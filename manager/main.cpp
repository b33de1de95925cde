// veldra-manager: the launcher window (main) and the set-up window (hidden until asked for).
// "--version" prints the version, "--help" the usage and "--folders" the folders the windows
// would use; each exits at once, without a display.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <cstdio>
#include <cstring>

#include "manager/core/folders.h"
#include "manager/ui/appearance.h"
#include "manager/ui/services.h"
#include "manager/ui/tform1.h"
#include "manager/ui/tform2.h"

namespace {

const char kUsage[] =
    "usage: veldra-manager [--folders | --version | --help]\n"
    "\n"
    "The VELDRA manager's windows: the launcher, which starts the pre-processor and converts its\n"
    "export, the set-up window, which writes the processor's input files and runs it, and the\n"
    "post-processor's start.\n"
    "\n"
    "The folder the program starts in is its start folder: the files it writes go to its\n"
    "\"arquivos auxiliares\" and \"programas auxiliares\" (made there when missing), where the\n"
    "processor and the post-processor are found. The page shown while the pre-processor runs is\n"
    "the start folder's own, else the program's (\"programas auxiliares\" beside the program, or\n"
    "the installed <prefix>/share/veldra), else a copy built into the program.\n"
    "\n"
    "  --folders  print the start folder, the program's data folder and the page, then exit\n"
    "  --version  print the version and exit\n"
    "  --help     print this help and exit\n";

void printLine(const char* label, const QString& value) {
  std::printf("%s: %s\n", label, value.toLocal8Bit().constData());
}

// The folders the windows would use from here, for the user and the install test.
int printFolders(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  const veldra::core::Folders folders = veldra::core::folders_of(QDir::currentPath());
  const veldra::core::ProgramData data =
      veldra::core::program_data_of(QCoreApplication::applicationDirPath());
  const QString page = veldra::core::launcher_page(folders, data);
  printLine("start folder", folders.start);
  printLine("data folder",
            data.folder.isEmpty() ? QStringLiteral("none") : QDir::toNativeSeparators(data.folder));
  printLine("page", page.isEmpty() ? QStringLiteral("built into the program")
                                   : QDir::toNativeSeparators(page));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application: these need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("veldra-manager " VELDRA_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--folders") == 0) return printFolders(argc, argv);
  }
  QApplication application(argc, argv);
  const QString title = QStringLiteral("VELDRA - Gerenciador de Programas - v1.0");
  QApplication::setApplicationName(QStringLiteral("veldra-manager"));
  QApplication::setApplicationVersion(QStringLiteral(VELDRA_VERSION));
  QApplication::setApplicationDisplayName(title);
  veldra::ui::installPortugueseTranslations(application);

  const veldra::ui::Services services = veldra::ui::defaultServices();
  // The start folder gets the folders the windows write into; an installed manager has none
  // beside it. A failure is shown, and each file written there later names itself.
  const veldra::core::Status made =
      veldra::core::make_start_folders(veldra::core::folders_of(services.startFolder));
  if (!made) services.showMessage(nullptr, made.error().text());
  veldra::ui::TForm1 launcher(services);
  veldra::ui::TForm2 setUp(&launcher, services);
  launcher.setProcessorWindow(&setUp, [&setUp] { setUp.open(); });
  launcher.show();
  return QApplication::exec();
}
