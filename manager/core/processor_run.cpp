#include "manager/core/processor_run.h"

#include <QDir>
#include <QFile>

namespace veldra::core {

platform::ProgramResult run_processor(const Folders& folders,
                                      const QString& general_data_file,
                                      const ProgramRunner& runner) {
  const platform::ProgramResult result = runner(folders.processor(), folders.auxiliary_programs);
  QFile::remove(general_data_file);
  return result;
}

bool processing_succeeded(const platform::ProgramResult& result) {
  return result.outcome == platform::ProgramResult::Outcome::Exited && result.exitCode == 0;
}

QString start_failure_text(const QString& message, const QString& program) {
  return message + QLatin1Char('\n') + QDir::toNativeSeparators(program);
}

}  // namespace veldra::core
