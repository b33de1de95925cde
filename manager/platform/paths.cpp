#include "manager/platform/paths.h"

#include <QDir>

namespace veldra::platform {

QChar nativeSeparator() {
  return QDir::separator();
}

QString withSeparator(const QString& path, QChar separator) {
  if (separator != QLatin1Char('\\')) return path;
  QString out = path;
  out.replace(QLatin1Char('/'), separator);
  return out;
}

QString toNativePath(const QString& path) {
  return withSeparator(path, nativeSeparator());
}

QString fromNativePath(const QString& path) {
  return QDir::fromNativeSeparators(path);
}

QString withTrailingSeparator(const QString& folder) {
  const QString native = toNativePath(folder);
  return native.endsWith(nativeSeparator()) ? native : native + nativeSeparator();
}

}  // namespace veldra::platform
