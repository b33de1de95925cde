/*
 * Tests the launcher-file helpers against real temporary folders: finding the pre-processor
 * shortcut through path.txt and an optional disk search, writing pathdir.txt, removing export
 * files, finding the local page and naming converted-data destinations. The fixture builds a start
 * folder with folders_of and a separate tree for the search. Its shortcut() wraps
 * pre_processor_shortcut with a callback that records each reported folder and can cancel. The
 * parameterized PathTxt cases show that the first line of path.txt decides what happens. A missing
 * file or "*" starts a search whose hit, followed by CR LF, is written back. An empty line, an
 * empty file or a path is used as it stands, with no search.
 */
#include "manager/core/launcher_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace veldra::core {
namespace {

using testing::error_text;
using testing::file_bytes;
using testing::write_bytes;

// A start folder and a separate tree for the disk search, both temporary.
class LauncherFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both temporary folders must exist before anything else runs. The auxiliary files folder is
    // made up front; the pathdir tests remove it again to check that write_pathdir_txt makes it
    // itself.
    ASSERT_TRUE(start_.isValid() && tree_.isValid());
    folders_ = folders_of(start_.path());
    ASSERT_TRUE(QDir().mkpath(folders_.auxiliary_files));
  }

  // Entries of the search tree, relative to its root: folders end in '/', the rest are files.
  void make_tree(const std::vector<std::string>& entries) const {
    // Entries ending in '/' make just that folder. Other entries make their parent folder and then
    // a one-byte file. For example, "b/c/ansys.lnk" makes b/c and then writes "x" into ansys.lnk.
    for (const std::string& entry : entries) {
      const QString path = tree_.filePath(QString::fromStdString(entry));
      ASSERT_TRUE(QDir().mkpath(path.endsWith('/') ? path : QFileInfo(path).path())) << entry;
      if (!path.endsWith('/')) {
        ASSERT_TRUE(write_bytes(path, "x")) << entry;
      }
    }
  }
  // Native separators, because the tests compare this against the folders the search reports and
  // the shortcut it returns.
  QString in_tree(const QString& relative) const {
    return QDir::toNativeSeparators(tree_.filePath(relative));
  }

  // The shortcut with the folders the search reported.
  Result<QString> shortcut(QStringList* reported = nullptr, bool cancel = false) const {
    // Each reported folder is appended to the list. Returning false when cancel is set stops the
    // search after its first report, which is why the cancel test expects exactly one entry.
    return pre_processor_shortcut(folders_, tree_.path(), [&](const QString& folder) {
      if (reported) reported->append(folder);
      return !cancel;
    });
  }

  QTemporaryDir start_;
  QTemporaryDir tree_;
  Folders folders_;
};

// "path.txt" before (nullopt: missing), what the shortcut is then, and the file afterwards.
struct PathTxtCase {
  friend void PrintTo(const PathTxtCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::optional<QByteArray> before;
  const char* expected;  // "<hit>": the shortcut in the tree; "<start>x": x in the start folder
  const char* after;     // "<hit>" likewise; "<before>": unchanged
  // Whether the callback must be called at least once, that is, whether a disk search took place.
  bool searches;
};

class PathTxt : public LauncherFiles, public ::testing::WithParamInterface<PathTxtCase> {};

TEST_P(PathTxt, FirstLineDecidesAndASearchIsWrittenBack) {
  const PathTxtCase& c = GetParam();
  // Only b/c/ansys.lnk can be a hit. a/readme.txt gives the search a folder without one.
  make_tree({"a/readme.txt", "b/c/ansys.lnk"});
  if (c.before) {
    ASSERT_TRUE(write_bytes(folders_.path_txt(), *c.before));
  }
  const QString hit = in_tree(QStringLiteral("b/c/ansys.lnk"));
  // Turns placeholders into paths. "<start>" is 7 characters long, so mid(7) keeps what follows
  // it: "<start>atalhos/ansys.lnk" becomes folders_.start followed by "atalhos/ansys.lnk". Any
  // other text is used as it is.
  const auto resolve = [&](const QString& text) {
    if (text == QLatin1String("<hit>")) return hit;
    if (text.startsWith(QLatin1String("<start>"))) return folders_.start + text.mid(7);
    return text;
  };

  QStringList reported;
  const Result<QString> found = shortcut(&reported);
  ASSERT_TRUE(found.ok()) << error_text(found).toStdString();
  EXPECT_EQ(found.value(), resolve(QString::fromUtf8(c.expected)));
  EXPECT_EQ(!reported.isEmpty(), c.searches);
  const QString after = QString::fromUtf8(c.after);
  // "<before>" dereferences c.before, so only cases that wrote a file use it. "<hit>" expects the
  // native path of the hit followed by CR LF.
  EXPECT_EQ(file_bytes(folders_.path_txt()), after == QLatin1String("<before>") ? *c.before
                                             : after == QLatin1String("<hit>")
                                                 ? (hit + QStringLiteral("\r\n")).toUtf8()
                                                 : after.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    PathTxt,
    ::testing::Values(
        PathTxtCase{"missing_then_found", std::nullopt, "<hit>", "<hit>", true},
        PathTxtCase{"asks_for_a_search", QByteArray("*\r\n\r\n"), "<hit>", "<hit>", true},
        PathTxtCase{"lf_line_ends", QByteArray("*\n"), "<hit>", "<hit>", true},
        // Not found earlier: no search, even with the shortcut now on the disk.
        PathTxtCase{"not_found_earlier", QByteArray("\r\n"), "", "<before>", false},
        PathTxtCase{"empty_file", QByteArray(), "", "<before>", false},
        PathTxtCase{"cached_path", QByteArray("/opt/ansys/ansys.lnk\r\n"), "/opt/ansys/ansys.lnk",
                    "<before>", false},
        // A relative path is the start folder's, whatever the process's current folder.
        PathTxtCase{"relative_path", QByteArray("atalhos/ansys.lnk\r\n"),
                    "<start>atalhos/ansys.lnk", "<before>", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With no ansys.lnk anywhere, both top folders are reported in order, the result is empty, and
// path.txt gets a single CR LF. The not_found_earlier case shows that such a file later skips the
// search.
TEST_F(LauncherFiles, SearchWithoutHitWritesAnEmptyLine) {
  make_tree({"a/other.lnk", "b/"});
  QStringList reported;
  const Result<QString> found = shortcut(&reported);
  ASSERT_TRUE(found.ok()) << error_text(found).toStdString();
  EXPECT_EQ(found.value(), QString());
  EXPECT_EQ(reported, (QStringList{in_tree("a"), in_tree("b")}));
  EXPECT_EQ(file_bytes(folders_.path_txt()), QByteArray("\r\n"));
}

// A search cancelled at its first folder returns an empty result and leaves path.txt as "*" lines,
// so the next call searches again.
TEST_F(LauncherFiles, CancelledSearchLeavesTheFileAskingForOne) {
  make_tree({"a/ansys.lnk"});
  QStringList reported;
  const Result<QString> found = shortcut(&reported, true);
  ASSERT_TRUE(found.ok()) << error_text(found).toStdString();
  EXPECT_EQ(found.value(), QString());
  EXPECT_EQ(reported.size(), 1);
  EXPECT_EQ(file_bytes(folders_.path_txt()), QByteArray("*\r\n\r\n"));
}

TEST_F(LauncherFiles, PathTxtThatCannotBeReadNamesIt) {
  // A folder at path.txt's place makes the read fail. The error names path.txt, and no search is
  // started.
  ASSERT_TRUE(QDir().mkpath(folders_.path_txt()));  // a folder in its place
  make_tree({"a/ansys.lnk"});
  QStringList reported;
  const Result<QString> found = shortcut(&reported);
  ASSERT_FALSE(found.ok());
  EXPECT_TRUE(found.error().text().contains(QStringLiteral("path.txt")))
      << found.error().text().toStdString();
  EXPECT_TRUE(reported.isEmpty());
}

// After the auxiliary folder is removed, write_pathdir_txt makes it again. It then writes two CR
// LF lines: a fixed instruction, then "/CWD," followed by the folder.
TEST_F(LauncherFiles, PathdirMakesTheExchangeFolderOfANewStartFolder) {
  ASSERT_TRUE(QDir(folders_.auxiliary_files).removeRecursively());
  const Status written = write_pathdir_txt(folders_);
  ASSERT_TRUE(written.ok()) << error_text(written).toStdString();
  EXPECT_EQ(file_bytes(folders_.pathdir_txt()),
            ("Execute o seguinte comando na barra \"ANSYS Command Prompt\":\r\n/CWD," +
             folders_.auxiliary_files + "\r\n")
                .toUtf8());
}

TEST_F(LauncherFiles, PathdirThatCannotBeMadeNamesIt) {
  ASSERT_TRUE(QDir(folders_.auxiliary_files).removeRecursively());
  // A file where the exchange folder should be.
  ASSERT_TRUE(write_bytes(start_.filePath(QStringLiteral("arquivos auxiliares")), "x"));
  const Status written = write_pathdir_txt(folders_);
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().text().contains(QStringLiteral("pathdir.txt")))
      << written.error().text().toStdString();
}

// Only the two export files go; path.txt stays. A second call with nothing left to remove must not
// fail.
TEST_F(LauncherFiles, ExportFilesRemovedOthersKept) {
  ASSERT_TRUE(write_bytes(folders_.export_file(), "export"));
  ASSERT_TRUE(write_bytes(folders_.export_back_file(), "back"));
  ASSERT_TRUE(write_bytes(folders_.path_txt(), "*\r\n\r\n"));
  remove_export_files(folders_);
  EXPECT_FALSE(QFileInfo::exists(folders_.export_file()));
  EXPECT_FALSE(QFileInfo::exists(folders_.export_back_file()));
  EXPECT_TRUE(QFileInfo::exists(folders_.path_txt()));
  remove_export_files(folders_);  // nothing left to remove: no failure
  EXPECT_FALSE(QFileInfo::exists(folders_.export_file()));
}

// local_page gives an empty string until index_htm exists, and then gives that path.
TEST_F(LauncherFiles, LocalPageOnlyWhenTheStartFolderHasOne) {
  EXPECT_EQ(local_page(folders_), QString());
  ASSERT_TRUE(QDir().mkpath(folders_.auxiliary_programs));
  ASSERT_TRUE(write_bytes(folders_.index_htm(), "<html></html>"));
  EXPECT_EQ(local_page(folders_), folders_.index_htm());
}

// A chosen name without ".txt" gets it appended, and a name already ending in ".txt" is kept. The
// exists flag reflects a file at the final path.
TEST_F(LauncherFiles, ConvertedDataDestinationTellsWhetherItReplaces) {
  const QString chosen = folders_.auxiliary_files + QStringLiteral("modelo");
  SaveDestination destination = converted_data_destination(chosen);
  EXPECT_EQ(destination.path, chosen + QStringLiteral(".txt"));
  EXPECT_FALSE(destination.exists);
  ASSERT_TRUE(write_bytes(chosen + QStringLiteral(".txt"), "earlier"));
  destination = converted_data_destination(chosen + QStringLiteral(".txt"));
  EXPECT_EQ(destination.path, chosen + QStringLiteral(".txt"));
  EXPECT_TRUE(destination.exists);
}

}  // namespace
}  // namespace veldra::core
