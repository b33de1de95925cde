#include <shellapi.h>
#include <windows.h>

#include <QDir>

#include "manager/platform/shell.h"

namespace veldra::platform {

bool openWithShell(const QString& path, const QString& folder) {
  const QString file = QDir::toNativeSeparators(QDir(folder).absoluteFilePath(path));
  const QString directory = QDir::toNativeSeparators(QDir(folder).absolutePath());
  const HINSTANCE answer =
      ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(file.utf16()), nullptr,
                    reinterpret_cast<LPCWSTR>(directory.utf16()), SW_SHOWNORMAL);
  // By the function's contract a value above 32 means success.
  return reinterpret_cast<INT_PTR>(answer) > 32;
}

}  // namespace veldra::platform
