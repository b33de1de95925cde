#include "manager/core/folders.h"

#include <QDir>
#include <QFileInfo>

#include "manager/core/launcher_files.h"
#include "manager/platform/paths.h"

namespace veldra::core {

namespace {

// "C:" or "": the folder part of a file in a root folder once its separator is cut off.
bool is_root_without_separator(const QString& dir) {
  return dir.isEmpty() || (dir.size() == 2 && dir[1] == QLatin1Char(':') && dir[0].isLetter());
}

}  // namespace

QChar native_separator() {
  return platform::nativeSeparator();
}

Folders folders_of(const QString& current_directory, QChar separator) {
  Folders f;
  f.start = platform::withSeparator(current_directory, separator);
  if (!f.start.endsWith(separator)) f.start += separator;
  f.auxiliary_files = f.start + QStringLiteral("arquivos auxiliares") + separator;
  f.auxiliary_programs = f.start + QStringLiteral("programas auxiliares") + separator;
  f.library = f.auxiliary_programs + QStringLiteral("bibliotecas") + separator;
  return f;
}

Status make_start_folders(const Folders& folders) {
  for (const QString& folder : {folders.auxiliary_files, folders.library}) {
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
      return Error{ErrorKind::FileWrite, folder, 0, QString(),
                   QStringLiteral("não foi possível criar a pasta")};
    }
  }
  return Done{};
}

QString installed_data_relative() {
  return QStringLiteral(VELDRA_INSTALLED_DATA);
}

ProgramData program_data_of(const QString& program_folder, const QString& installed_data) {
  const QDir program(program_folder);
  const QString beside = program.filePath(QStringLiteral("programas auxiliares"));
  if (QFileInfo(beside).isDir()) {
    const QString page = beside + QStringLiteral("/index.htm");
    return {QDir::cleanPath(program.absolutePath()),
            QFileInfo(page).isFile() ? QDir::cleanPath(program.absoluteFilePath(page)) : QString()};
  }
  const QString installed = QDir::cleanPath(program.absoluteFilePath(installed_data));
  const QString page = installed + QStringLiteral("/index.htm");
  if (QFileInfo(page).isFile()) return {installed, page};
  return {};
}

QString launcher_page(const Folders& folders, const ProgramData& data) {
  const QString own = local_page(folders);
  return own.isEmpty() ? data.page : own;
}

QString save_target(const QString& chosen_name) {
  const QString suffix = QStringLiteral(".txt");
  QString target = chosen_name;
  if (target.endsWith(suffix)) target.chop(suffix.size());
  return target + suffix;
}

FileNameParts file_name_parts(const QString& path, QChar separator) {
  const QString native = platform::withSeparator(path, separator);
  FileNameParts parts;
  const qsizetype cut = native.lastIndexOf(separator);
  parts.name = native.mid(cut + 1);
  parts.dir = cut < 0 ? QString() : native.left(cut);
  if (cut >= 0 && is_root_without_separator(parts.dir)) parts.dir += separator;
  const qsizetype dot = parts.name.lastIndexOf(QLatin1Char('.'));
  parts.ext = dot < 0 ? QString() : parts.name.mid(dot);
  parts.base = parts.name.left(parts.name.size() - parts.ext.size());
  return parts;
}

QStringList pathdir_lines(const Folders& folders) {
  return {QStringLiteral("Execute o seguinte comando na barra \"ANSYS Command Prompt\":"),
          QStringLiteral("/CWD,") + folders.auxiliary_files};
}

QStringList path_txt_initial_lines() {
  return {QStringLiteral("*"), QString()};
}

QStringList path_txt_search_result_lines(const QString& found) {
  return {found};
}

ShortcutCache read_shortcut_cache(const QStringList& path_txt_lines) {
  const QString first = path_txt_lines.isEmpty() ? QString() : path_txt_lines.first();
  if (first == QLatin1String("*")) return {ShortcutCache::Kind::Search, QString()};
  if (first.isEmpty()) return {ShortcutCache::Kind::NotFound, QString()};
  return {ShortcutCache::Kind::Shortcut, first};
}

}  // namespace veldra::core
