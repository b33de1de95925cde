#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "manager/platform/shell.h"
#include "manager/platform/shell_detail.h"

namespace veldra::platform {

namespace detail {

bool startOpener(const QString& opener, const QString& path, const QString& folder) {
  QProcess process;
  process.setProgram(opener);
  process.setArguments({QDir(folder).absoluteFilePath(path)});
  process.setWorkingDirectory(folder);
  return process.startDetached();
}

bool startOpener(const QString& opener, const QString& path) {
  return startOpener(opener, path, QDir::currentPath());
}

}  // namespace detail

bool openWithShell(const QString& path, const QString& folder) {
  return detail::startOpener(QStringLiteral("xdg-open"), path, folder);
}

}  // namespace veldra::platform
