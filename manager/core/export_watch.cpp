#include "manager/core/export_watch.h"

#include <QFileInfo>

#include "manager/core/export_conversion.h"

namespace veldra::core {

void ExportWatch::reset() {
  failed_size_ = -1;
  failed_modified_ = QDateTime();
  reported_ = false;
}

ExportPoll ExportWatch::poll(const QString& export_file, const NumberFormat& format) {
  using Action = ExportPoll::Action;
  const QFileInfo exported(export_file);
  if (!exported.exists()) return {};
  Result<QStringList> converted = convert_export_file(export_file, format);
  if (converted) return {Action::Converted, std::move(converted).value(), Error{}};
  const Error& error = converted.error();
  if (error.kind == ErrorKind::InvalidExport) return {Action::Invalid, {}, error};
  // The pre-processor may still be writing: only a file that stayed the same since the last
  // failed tick is judged.
  const bool settled =
      exported.size() == failed_size_ && exported.lastModified() == failed_modified_;
  if (!settled) {
    failed_size_ = exported.size();
    failed_modified_ = exported.lastModified();
    reported_ = false;
    return {Action::Waiting, {}, Error{}};
  }
  if (error.kind == ErrorKind::IncompleteExport || reported_) return {Action::Waiting, {}, Error{}};
  reported_ = true;
  return {Action::Report, {}, error};
}

}  // namespace veldra::core
