#include "manager/platform/disk_search.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <vector>

#include "manager/platform/disk_search_detail.h"

namespace veldra::platform {
namespace {

QString joinPath(const QString& parent, const QString& name) {
  return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

// Every name the folder lists except "." and "..", hidden and system entries included; the
// filter decides which of them are folders. Empty when the folder cannot be listed. Sorted by
// the upper-case form, ties by the name itself; the upper-case forms are made once per name
// rather than at every comparison.
QStringList sortedEntryNames(const QString& folder) {
  const QStringList names = QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  struct Keyed {
    QString upper;
    QString name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<std::size_t>(names.size()));
  for (const QString& name : names) keyed.push_back({name.toUpper(), name});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int folded = a.upper.compare(b.upper, Qt::CaseSensitive);
    return folded != 0 ? folded < 0 : a.name.compare(b.name, Qt::CaseSensitive) < 0;
  });
  QStringList sorted;
  sorted.reserve(names.size());
  for (Keyed& k : keyed) sorted.append(std::move(k.name));
  return sorted;
}

}  // namespace

DiskSearchResult searchDisk(const QString& root,
                            const QString& fileName,
                            const FolderReporter& report) {
  detail::FolderFilter filter;
  QStringList level{QDir::cleanPath(QDir::fromNativeSeparators(root))};
  while (!level.isEmpty()) {
    QStringList nextLevel;
    for (const QString& parent : level) {
      for (const QString& name : sortedEntryNames(parent)) {
        if (!filter.isSearchFolder(parent, name)) continue;
        const QString folder = joinPath(parent, name);
        nextLevel.append(folder);
        const QString shown = QDir::toNativeSeparators(folder);
        if (report && !report(shown)) return {QString(), true};
        if (detail::isFileEntry(joinPath(folder, fileName)))
          return {shown + QDir::separator() + fileName, false};
      }
    }
    level = std::move(nextLevel);
  }
  return {};
}

}  // namespace veldra::platform
