// The launcher's files, every path built from the start folder and none from the process's
// current folder: the pre-processor's export and its companion, "pathdir.txt", "path.txt" with
// the disk search it may ask for, the local page, and the save of the converted data.
#pragma once

#include <QString>

#include "manager/core/error.h"
#include "manager/core/folders.h"
#include "manager/platform/disk_search.h"

namespace veldra::core {

// The start folder's own page ("programas auxiliares" + "index.htm"); empty when it has none.
QString local_page(const Folders& folders);

// Deletes the export "adatafile.adf" and its companion "abackfile.abf" where they exist.
void remove_export_files(const Folders& folders);

// Makes the exchange folder "arquivos auxiliares" when it is missing (a new start folder), then
// writes "pathdir.txt". The error names the file.
Status write_pathdir_txt(const Folders& folders);

// The pre-processor's shortcut as "path.txt" gives it. A missing "path.txt" is first created as
// "*" and an empty line. A first line "*" asks for a search of the disk from search_root for
// "ansys.lnk" (report is told of every folder as it is found), and the result, the path or an
// empty line, is written back as the file's one line. Empty when the shortcut was not found, now
// or by an earlier search; a search that report cancels leaves the file asking for a search. A
// relative path in the file is taken from the start folder. Fails naming "path.txt" when it
// cannot be created, read or rewritten.
Result<QString> pre_processor_shortcut(const Folders& folders,
                                       const QString& search_root,
                                       const platform::FolderReporter& report);

// Where the converted data are saved for a name chosen in the save dialog (save_target), and
// whether a file is there already (the launcher asks before replacing it).
struct SaveDestination {
  QString path;
  bool exists = false;
};
SaveDestination converted_data_destination(const QString& chosen_name);

}  // namespace veldra::core
