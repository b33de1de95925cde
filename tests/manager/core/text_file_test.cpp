#include "manager/core/text_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <optional>

#include "test_support.h"

namespace veldra::core {
namespace {

using testing::file_bytes;
using testing::write_bytes;

struct SplitCase {
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* text;
  QStringList lines;
};

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, EveryLineEndEndsALine) {
  EXPECT_EQ(split_lines(QString::fromLatin1(GetParam().text)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         SplitLines,
                         ::testing::Values(SplitCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                                           SplitCase{"lf", "a\nb\n", {"a", "b"}},
                                           SplitCase{"cr", "a\rb\r", {"a", "b"}},
                                           SplitCase{"no_final_end", "a\r\nb", {"a", "b"}},
                                           SplitCase{
                                               "empty_lines", "\r\n\r\nx\n\n", {"", "", "x", ""}},
                                           SplitCase{"mixed", "a\r\n\rb\n", {"a", "", "b"}},
                                           SplitCase{"empty", "", {}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TextFile, LinesAreWrittenWithCrLfInTheEncoding) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("a.lis"));
  const QStringList lines = {QString(), QStringLiteral("Nó"), QString()};
  ASSERT_TRUE(write_text_lines(path, lines, TextEncoding::Utf8).ok());
  EXPECT_EQ(file_bytes(path), QByteArray("\r\nN\xC3\xB3\r\n\r\n"));
  ASSERT_TRUE(write_text_lines(path, lines, TextEncoding::Windows1252).ok());
  EXPECT_EQ(file_bytes(path), QByteArray("\r\nN\xF3\r\n\r\n"));
}

TEST(TextFile, ReadsBothEncodingsAndAllLineEnds) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("m.txt"));
  ASSERT_TRUE(write_bytes(path, QByteArray("N\xFAmero\r\nx\ny")));
  Result<QStringList> lines = read_text_lines(path);
  ASSERT_TRUE(lines.ok()) << testing::error_text(lines).toStdString();
  EXPECT_EQ(lines.value(), (QStringList{QStringLiteral("Número"), "x", "y"}));
}

TEST(TextFile, MissingFileIsAnOpenErrorNamingIt) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("none.txt"));
  Result<QStringList> lines = read_text_lines(path);
  ASSERT_FALSE(lines.ok());
  EXPECT_EQ(lines.error().kind, ErrorKind::FileOpen);
  EXPECT_EQ(lines.error().file, path);
  EXPECT_TRUE(lines.error().text().startsWith(path + QStringLiteral(": ")));
}

TEST(TextFile, UnencodableTextFailsNamingFileLineAndCharacterAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("wd.lis"));
  ASSERT_TRUE(write_bytes(path, "old\r\n"));
  const Status s = write_text_lines(path, {QStringLiteral("ok"), QStringLiteral("C:\\\u6A21\\")},
                                    TextEncoding::Windows1252);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Encoding);
  EXPECT_EQ(s.error().line, 2);
  EXPECT_EQ(s.error().value, QStringLiteral("\u6A21"));
  EXPECT_EQ(file_bytes(path), QByteArray("old\r\n"));
}

TEST(TextFile, WriteIntoAMissingFolderFailsAndLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("no/such/folder/x.lis"));
  const Status s = write_text_lines(path, {QStringLiteral("x")});
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::FileWrite);
  EXPECT_EQ(s.error().file, path);
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(TextFile, ReplacingAFileLeavesNoTemporaryBehind) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.lis"));
  ASSERT_TRUE(write_bytes(path, "old"));
  ASSERT_TRUE(write_text_lines(path, {QStringLiteral("new")}).ok());
  EXPECT_EQ(file_bytes(path), QByteArray("new\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.lis")});
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("x.lis")});
}

TEST(TextFile, ReplacingAFileKeepsItsPermissions) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("modelo.txt"));
  ASSERT_TRUE(write_bytes(path, "old"));
  const QFile::Permissions owner_only = QFile::ReadOwner | QFile::WriteOwner;
  ASSERT_TRUE(QFile::setPermissions(path, owner_only));
  ASSERT_TRUE(write_file_bytes(path, "new").ok());
  EXPECT_EQ(file_bytes(path), QByteArray("new"));
  EXPECT_EQ(QFileInfo(path).permissions() & ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser),
            owner_only);
}

TEST(TextFile, SavingThroughASymbolicLinkReplacesTheFileItNamesAndKeepsTheLink) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("modelo.txt"));
  const QString link = dir.filePath(QStringLiteral("atalho.txt"));
  ASSERT_TRUE(write_bytes(file, "old"));
  ASSERT_TRUE(QFile::link(file, link));
  ASSERT_TRUE(write_file_bytes(link, "new").ok());
  EXPECT_TRUE(QFileInfo(link).isSymbolicLink());
  EXPECT_EQ(file_bytes(file), QByteArray("new"));
}

TEST(TextFile, SameFileThroughDotsAndLinks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("a.txt"));
  ASSERT_TRUE(write_bytes(file, "x"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.txt"))));
  EXPECT_TRUE(same_file(file, dir.filePath(QStringLiteral("./sub/../a.txt"))));
  EXPECT_TRUE(same_file(file, dir.filePath(QStringLiteral("link.txt"))));
  ASSERT_TRUE(write_bytes(dir.filePath(QStringLiteral("b.txt")), "x"));
  EXPECT_FALSE(same_file(file, dir.filePath(QStringLiteral("b.txt"))));
  EXPECT_FALSE(same_file(file, dir.filePath(QStringLiteral("none.txt"))));
}

#ifdef __linux__
// A save that cannot finish (the disk fills, the file cannot be replaced) fails naming the
// file and the reason, leaves the earlier file whole (or no file when there was none) and no
// temporary file behind.
enum class Fault { FullDisk, Immutable };

struct FailedWriteCase {
  friend void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  Fault fault;
  const char* earlier;  // the file's content before the save; nullptr for no file
  int error_code;       // the reason the message names
};

class FailedWrite : public ::testing::TestWithParam<FailedWriteCase> {};

TEST_P(FailedWrite, KeepsTheEarlierFileAndNamesTheReason) {
  const FailedWriteCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("disk"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const testing::SmallDisk disk(folder);
  if (!disk.skipped().isEmpty()) {
    GTEST_SKIP() << disk.skipped().toStdString();
  }
  const QString path = folder + QStringLiteral("/modelo.txt");
  if (c.earlier != nullptr) {
    ASSERT_TRUE(write_bytes(path, c.earlier));
  }
  std::optional<testing::Immutable> locked;
  if (c.fault == Fault::FullDisk) {
    ASSERT_TRUE(disk.fill());
  }
  if (c.fault == Fault::Immutable) {
    locked.emplace(path);
    if (!locked->skipped().isEmpty()) {
      GTEST_SKIP() << locked->skipped().toStdString();
    }
  }
  const Status s = write_file_bytes(path, QByteArray(3000, 'n'));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::FileWrite);
  EXPECT_EQ(s.error().file, path);
  EXPECT_TRUE(s.error().text().startsWith(path + QStringLiteral(": ")));
  EXPECT_TRUE(s.error().message.contains(QString::fromLocal8Bit(std::strerror(c.error_code))))
      << s.error().text().toStdString();
  if (c.earlier != nullptr) {
    EXPECT_EQ(file_bytes(path), QByteArray(c.earlier));
  } else {
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  QStringList expected{QStringLiteral("modelo.txt")};
  if (c.earlier == nullptr) expected.clear();
  if (c.fault == Fault::FullDisk) expected.prepend(QStringLiteral("filler"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults,
    FailedWrite,
    ::testing::Values(FailedWriteCase{"full_disk_replacing", Fault::FullDisk, "earlier", ENOSPC},
                      FailedWriteCase{"full_disk_new_file", Fault::FullDisk, nullptr, ENOSPC},
                      FailedWriteCase{"immutable_file", Fault::Immutable, "earlier", EPERM}),
    [](const auto& param_info) { return std::string(param_info.param.name); });
#endif

}  // namespace
}  // namespace veldra::core
