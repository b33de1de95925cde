// The watch over the pre-processor's export while the launcher waits for it: at each tick the
// export is converted when it is there, and a failure is judged by whether the file has
// settled. The launcher's timer only calls poll() and acts on the answer.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "manager/core/error.h"
#include "manager/core/number_format.h"

namespace veldra::core {

struct ExportPoll {
  enum class Action {
    Absent,     // no export yet: keep waiting
    Waiting,    // the export is there but not convertible yet: keep waiting quietly
    Converted,  // model holds the model data file's lines: stop waiting
    Invalid,    // not an export of the expected kind: stop, show error, go back to the start
    Report,     // a settled export that does not convert: show error once, keep waiting
  };
  Action action = Action::Absent;
  QStringList model;  // for Converted
  Error error;        // for Invalid and Report
};

class ExportWatch {
 public:
  // Forgets what earlier ticks saw (a new wait begins).
  void reset();

  // One tick. An export that changed (size or modification time) since the last failed tick
  // is read again at the next one; an incomplete export is awaited without limit; any other
  // failure of an export that stayed the same is reported once, until the file changes.
  ExportPoll poll(const QString& export_file, const NumberFormat& format);

 private:
  qint64 failed_size_ = -1;
  QDateTime failed_modified_;
  bool reported_ = false;
};

}  // namespace veldra::core
