#include "manager/core/folders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

#include "manager/core/text_file.h"
#include "test_support.h"

namespace veldra::core {
namespace {

const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');

TEST(Folders, WindowsStartFolderAndTheFoldersBuiltOnIt) {
  const Folders f = folders_of(QStringLiteral("C:/Análises/veldra"), kBackslash);
  EXPECT_EQ(f.start, QStringLiteral("C:\\Análises\\veldra\\"));
  EXPECT_EQ(f.auxiliary_files, QStringLiteral("C:\\Análises\\veldra\\arquivos auxiliares\\"));
  EXPECT_EQ(f.auxiliary_programs, QStringLiteral("C:\\Análises\\veldra\\programas auxiliares\\"));
  EXPECT_EQ(f.library, QStringLiteral("C:\\Análises\\veldra\\programas auxiliares\\bibliotecas\\"));
  EXPECT_EQ(f.export_file(),
            QStringLiteral("C:\\Análises\\veldra\\arquivos auxiliares\\adatafile.adf"));
  EXPECT_EQ(f.export_back_file(),
            QStringLiteral("C:\\Análises\\veldra\\arquivos auxiliares\\abackfile.abf"));
  EXPECT_EQ(f.path_txt(), QStringLiteral("C:\\Análises\\veldra\\arquivos auxiliares\\path.txt"));
  EXPECT_EQ(f.pathdir_txt(),
            QStringLiteral("C:\\Análises\\veldra\\arquivos auxiliares\\pathdir.txt"));
  EXPECT_EQ(f.wd_lis(), QStringLiteral("C:\\Análises\\veldra\\programas auxiliares\\wd.lis"));
  EXPECT_EQ(f.index_htm(), QStringLiteral("C:\\Análises\\veldra\\programas auxiliares\\index.htm"));
  EXPECT_EQ(f.processor(),
            QStringLiteral("C:\\Análises\\veldra\\programas auxiliares\\processador.exe"));
  EXPECT_EQ(f.post_processor(),
            QStringLiteral("C:\\Análises\\veldra\\programas auxiliares\\visualizador.exe"));
}

TEST(Folders, RootStartFolderGetsNoSecondSeparator) {
  EXPECT_EQ(folders_of(QStringLiteral("C:\\"), kBackslash).start, QStringLiteral("C:\\"));
  EXPECT_EQ(folders_of(QStringLiteral("/"), kSlash).start, QStringLiteral("/"));
}

TEST(Folders, PosixStartFolder) {
  const Folders f = folders_of(QStringLiteral("/home/ana/veldra"), kSlash);
  EXPECT_EQ(f.start, QStringLiteral("/home/ana/veldra/"));
  EXPECT_EQ(f.library, QStringLiteral("/home/ana/veldra/programas auxiliares/bibliotecas/"));
}

struct SaveCase {
  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << '"' << c.chosen << '"'; }
  const char* chosen;
  const char* target;
};

class SaveTarget : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTarget, OneFinalTxtRemovedThenTxtAppended) {
  EXPECT_EQ(save_target(QString::fromUtf8(GetParam().chosen)),
            QString::fromUtf8(GetParam().target));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SaveTarget,
                         ::testing::Values(SaveCase{"C:\\m\\viga", "C:\\m\\viga.txt"},
                                           SaveCase{"C:\\m\\viga.txt", "C:\\m\\viga.txt"},
                                           SaveCase{"viga.txt.txt", "viga.txt.txt"},
                                           SaveCase{"viga.dat", "viga.dat.txt"},
                                           SaveCase{"viga.", "viga..txt"},
                                           SaveCase{".txt", ".txt"}));

struct PartsCase {
  friend void PrintTo(const PartsCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* path;
  char separator;
  const char* dir;
  const char* file;
  const char* ext;
  const char* base;
};

class NameParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(NameParts, DirNameExtBase) {
  const PartsCase& c = GetParam();
  const FileNameParts p = file_name_parts(QString::fromUtf8(c.path), QLatin1Char(c.separator));
  EXPECT_EQ(p.dir, QString::fromUtf8(c.dir));
  EXPECT_EQ(p.name, QString::fromUtf8(c.file));
  EXPECT_EQ(p.ext, QString::fromUtf8(c.ext));
  EXPECT_EQ(p.base, QString::fromUtf8(c.base));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    NameParts,
    ::testing::Values(
        PartsCase{"plain", "C:\\dados\\viga.txt", '\\', "C:\\dados", "viga.txt", ".txt", "viga"},
        PartsCase{"forward_slashes", "C:/dados/viga.txt", '\\', "C:\\dados", "viga.txt", ".txt",
                  "viga"},
        PartsCase{"no_extension", "C:\\dados\\viga", '\\', "C:\\dados", "viga", "", "viga"},
        PartsCase{"several_dots", "C:\\dados\\viga.v2.mef", '\\', "C:\\dados", "viga.v2.mef",
                  ".mef", "viga.v2"},
        PartsCase{"drive_root", "C:\\viga.txt", '\\', "C:\\", "viga.txt", ".txt", "viga"},
        PartsCase{"posix_root", "/viga.txt", '/', "/", "viga.txt", ".txt", "viga"},
        PartsCase{"posix", "/home/ana/sapata.txt", '/', "/home/ana", "sapata.txt", ".txt",
                  "sapata"},
        // Elsewhere than on Windows a backslash belongs to the name.
        PartsCase{"posix_backslash", "/home/a\\b.txt", '/', "/home", "a\\b.txt", ".txt", "a\\b"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PathFiles, PathdirHoldsTheWorkingDirectoryCommand) {
  const Folders f = folders_of(QStringLiteral("D:\\veldra"), kBackslash);
  EXPECT_EQ(
      pathdir_lines(f),
      (QStringList{QStringLiteral("Execute o seguinte comando na barra \"ANSYS Command Prompt\":"),
                   QStringLiteral("/CWD,D:\\veldra\\arquivos auxiliares\\")}));
  EXPECT_EQ(join_crlf(pathdir_lines(f)),
            QStringLiteral("Execute o seguinte comando na barra \"ANSYS Command Prompt\":\r\n"
                           "/CWD,D:\\veldra\\arquivos auxiliares\\\r\n"));
}

TEST(PathFiles, PathTxtInitialAndAfterASearch) {
  EXPECT_EQ(join_crlf(path_txt_initial_lines()), QStringLiteral("*\r\n\r\n"));
  EXPECT_EQ(join_crlf(path_txt_search_result_lines(QStringLiteral("C:\\p\\ansys.lnk"))),
            QStringLiteral("C:\\p\\ansys.lnk\r\n"));
  EXPECT_EQ(join_crlf(path_txt_search_result_lines(QString())), QStringLiteral("\r\n"));
}

TEST(PathFiles, FirstLineOfPathTxtDecides) {
  using Kind = ShortcutCache::Kind;
  EXPECT_EQ(read_shortcut_cache({QStringLiteral("*"), QString()}).kind, Kind::Search);
  EXPECT_EQ(read_shortcut_cache({QString()}).kind, Kind::NotFound);
  EXPECT_EQ(read_shortcut_cache({}).kind, Kind::NotFound);
  EXPECT_EQ(read_shortcut_cache({QStringLiteral("* ")}).kind, Kind::Shortcut);
  const ShortcutCache found = read_shortcut_cache({QStringLiteral("C:\\a\\ansys.lnk"), "*"});
  EXPECT_EQ(found.kind, Kind::Shortcut);
  EXPECT_EQ(found.path, QStringLiteral("C:\\a\\ansys.lnk"));
}

// The trees a manager runs from: each lays out files under a scratch root and names the
// program's folder; the data folder and page found, relative to the root, or empty.
struct DataCase {
  friend void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::vector<const char*> files;  // made under the root; a name ending in '/' is a folder
  const char* program;
  const char* folder;
  const char* page;
};

class ProgramDataOf : public ::testing::TestWithParam<DataCase> {};

TEST_P(ProgramDataOf, FoundFromTheProgramsFolder) {
  const DataCase& c = GetParam();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  for (const char* file : c.files) {
    const QString path = root.filePath(QString::fromUtf8(file));
    if (path.endsWith(QLatin1Char('/'))) {
      ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    } else {
      ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
      ASSERT_TRUE(testing::write_bytes(path, "<html></html>")) << path.toStdString();
    }
  }
  const QString base = QDir(root.path()).canonicalPath() + QLatin1Char('/');
  const auto expected = [&](const char* relative) {
    return *relative == '\0' ? QString() : QDir::cleanPath(base + QString::fromUtf8(relative));
  };
  const ProgramData data = program_data_of(root.filePath(QString::fromUtf8(c.program)),
                                           QStringLiteral("../share/veldra"));
  EXPECT_EQ(data.folder, expected(c.folder));
  EXPECT_EQ(data.page, expected(c.page));
}

INSTANTIATE_TEST_SUITE_P(
    Trees,
    ProgramDataOf,
    ::testing::Values(
        DataCase{"build_or_portable",
                 {"p/veldra-manager", "p/programas auxiliares/index.htm",
                  "p/programas auxiliares/bibliotecas/", "p/arquivos auxiliares/"},
                 "p",
                 "p",
                 "p/programas auxiliares/index.htm"},
        DataCase{"portable_without_page", {"p/programas auxiliares/"}, "p", "p", ""},
        DataCase{"installed",
                 {"usr/bin/veldra-manager", "usr/share/veldra/index.htm",
                  "usr/share/veldra/fortran/bem_interface.f90"},
                 "usr/bin",
                 "usr/share/veldra",
                 "usr/share/veldra/index.htm"},
        // A portable folder copied into an installed tree's bin/ keeps its own folders.
        DataCase{"folders_beside_win_over_installed",
                 {"usr/bin/programas auxiliares/index.htm", "usr/share/veldra/index.htm"},
                 "usr/bin",
                 "usr/bin",
                 "usr/bin/programas auxiliares/index.htm"},
        // The Fortran modules alone do not make a data folder of the manager's.
        DataCase{"installed_without_page",
                 {"usr/bin/x", "usr/share/veldra/fortran/"},
                 "usr/bin",
                 "",
                 ""},
        DataCase{"nothing", {"bin/veldra-manager"}, "bin", "", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ProgramData, InstalledFolderIsRelativeToTheProgram) {
  EXPECT_FALSE(QDir::isAbsolutePath(installed_data_relative()));
  EXPECT_TRUE(installed_data_relative().endsWith(QStringLiteral("/veldra")));
}

TEST(LauncherPage, StartFoldersOwnPageBeforeTheProgramsThenNone) {
  QTemporaryDir start;
  ASSERT_TRUE(start.isValid());
  const Folders f = folders_of(start.path(), kSlash);
  const ProgramData data{QStringLiteral("/opt/v/share/veldra"),
                         QStringLiteral("/opt/v/share/veldra/index.htm")};
  EXPECT_EQ(launcher_page(f, data), data.page);
  EXPECT_EQ(launcher_page(f, ProgramData{}), QString());
  ASSERT_TRUE(QDir().mkpath(f.auxiliary_programs));
  ASSERT_TRUE(testing::write_bytes(f.index_htm(), "<p>own</p>"));
  EXPECT_EQ(launcher_page(f, data), f.index_htm());
}

TEST(StartFolders, MadeWhereMissingAndWhatIsThereKept) {
  QTemporaryDir start;
  ASSERT_TRUE(start.isValid());
  const Folders f = folders_of(start.path(), kSlash);
  ASSERT_TRUE(make_start_folders(f).ok());
  EXPECT_TRUE(QFileInfo(f.auxiliary_files).isDir());
  EXPECT_TRUE(QFileInfo(f.library).isDir());
  ASSERT_TRUE(testing::write_bytes(f.path_txt(), "C:\\a\\ansys.lnk\r\n"));
  ASSERT_TRUE(make_start_folders(f).ok());
  EXPECT_EQ(testing::file_bytes(f.path_txt()), QByteArray("C:\\a\\ansys.lnk\r\n"));
}

TEST(StartFolders, AFileInTheWayIsNamed) {
  QTemporaryDir start;
  ASSERT_TRUE(start.isValid());
  const Folders f = folders_of(start.path(), kSlash);
  ASSERT_TRUE(QDir().mkpath(f.auxiliary_files));
  ASSERT_TRUE(testing::write_bytes(f.start + QStringLiteral("programas auxiliares"), "x"));
  const Status made = make_start_folders(f);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().kind, ErrorKind::FileWrite);
  EXPECT_EQ(made.error().file, f.library);
  EXPECT_TRUE(made.error().text().contains(QStringLiteral("programas auxiliares/bibliotecas")));
}

}  // namespace
}  // namespace veldra::core
