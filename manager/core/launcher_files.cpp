#include "manager/core/launcher_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "manager/core/text_file.h"

namespace veldra::core {

namespace {

// A path written in "path.txt" as the start folder resolves it: a relative one is taken from
// there, whatever the process's current folder is.
QString from_start_folder(const Folders& folders, const QString& path) {
  if (path.isEmpty() || !QDir::isRelativePath(path)) return path;
  return folders.start + path;
}

}  // namespace

QString local_page(const Folders& folders) {
  const QString page = folders.index_htm();
  return QFileInfo::exists(page) ? page : QString();
}

void remove_export_files(const Folders& folders) {
  QFile::remove(folders.export_file());
  QFile::remove(folders.export_back_file());
}

Status write_pathdir_txt(const Folders& folders) {
  // The pre-processor writes its export into this folder; a new start folder does not have it.
  QDir().mkpath(folders.auxiliary_files);
  return write_text_lines(folders.pathdir_txt(), pathdir_lines(folders));
}

Result<QString> pre_processor_shortcut(const Folders& folders,
                                       const QString& search_root,
                                       const platform::FolderReporter& report) {
  const QString path_txt = folders.path_txt();
  if (!QFileInfo::exists(path_txt)) {
    if (Status made = write_text_lines(path_txt, path_txt_initial_lines()); !made)
      return made.error();
  }
  const Result<QStringList> lines = read_text_lines(path_txt);
  if (!lines) return lines.error();
  const ShortcutCache cache = read_shortcut_cache(lines.value());
  if (cache.kind != ShortcutCache::Kind::Search) return from_start_folder(folders, cache.path);

  const platform::DiskSearchResult found =
      platform::searchDisk(search_root, QStringLiteral("ansys.lnk"), report);
  if (found.cancelled) return QString();
  if (Status written = write_text_lines(path_txt, path_txt_search_result_lines(found.path));
      !written)
    return written.error();
  return found.path;
}

SaveDestination converted_data_destination(const QString& chosen_name) {
  SaveDestination destination;
  destination.path = save_target(chosen_name);
  destination.exists = QFileInfo::exists(destination.path);
  return destination;
}

}  // namespace veldra::core
