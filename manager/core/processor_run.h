// One run of the processor on written input files, shared by the set-up window and the batch
// command: the processor is started in its own folder and awaited, and the general data file
// is deleted afterwards, whatever the outcome.
#pragma once

#include <QString>
#include <functional>

#include "manager/core/folders.h"
#include "manager/platform/process.h"

namespace veldra::core {

// Starts a program with no arguments in a folder and awaits its end (platform::runProgram, or
// a test's stand-in).
using ProgramRunner =
    std::function<platform::ProgramResult(const QString& program, const QString& folder)>;

platform::ProgramResult run_processor(const Folders& folders,
                                      const QString& general_data_file,
                                      const ProgramRunner& runner = platform::runProgram);

// True only for a processor that ran and ended with status 0.
bool processing_succeeded(const platform::ProgramResult& result);

// The message for a program that could not be started, and on a second line the path tried
// (with the system's separator).
QString start_failure_text(const QString& message, const QString& program);

}  // namespace veldra::core
