/*
 * Tests the library list and its editor file handling. The checks cover the item labels with their
 * .lis file names, which path a click on an item opens, and how editor text becomes bytes on disk
 * and is read back. Saving turns every line end into CR LF, adds one more CR LF and encodes in
 * UTF-8 or Windows-1252. Failed saves and reads report their kind and the file.
 */
#include "manager/core/library_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "test_support.h"

namespace veldra::core {
namespace {

TEST(LibraryFiles, ItemsAndTheirFiles) {
  // Items 0 to 8 each have a file. Item 9 has a blank label and no file.
  const QStringList files = {"mplist.lis", "mplast.lis", "mvisc.lis",  "fiber.lis",  "tsbar.lis",
                             "klist.lis",  "tslist.lis", "fibras.lis", "posproc.lis"};
  ASSERT_EQ(library_items().size(), 10);
  EXPECT_EQ(library_items()[3], QStringLiteral("Direção de Fibras"));
  EXPECT_EQ(library_items()[6], QStringLiteral("Seção Cascas/Placas"));
  EXPECT_EQ(library_items()[8], QStringLiteral("Pós-Processamento"));
  EXPECT_EQ(library_items()[9], QString());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(library_file_name(i), files[i]);
  EXPECT_EQ(library_file_name(9), QString());
}

TEST(LibraryFiles, BlankItemReopensTheLastPath) {
  const Folders f = folders_of(QStringLiteral("C:\\v"), QLatin1Char('\\'));
  // The blank item 9 keeps whatever path was open before. With nothing opened yet, that is the
  // empty string.
  const QString first = library_path_after_click(f, 9, QString());
  EXPECT_EQ(first, QString());  // nothing opened yet: the load fails on an empty path
  const QString klist = library_path_after_click(f, 5, first);
  // The path is built with the '\\' separator given to folders_of: the start folder, then
  // "programas auxiliares\\bibliotecas", then the item's file.
  EXPECT_EQ(klist, QStringLiteral("C:\\v\\programas auxiliares\\bibliotecas\\klist.lis"));
  EXPECT_EQ(library_path_after_click(f, 9, klist), klist);
}

struct SaveCase {
  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  const char* text;
  const char* bytes;
};

class EditorSave : public ::testing::TestWithParam<SaveCase> {};

// Either line end becomes CR LF, then one CR LF is appended. For example, "a\nb\n" gives
// "a\r\nb\r\n\r\n", and the empty text gives "\r\n".
TEST_P(EditorSave, TextThenOneMoreLineEnd) {
  Result<QByteArray> bytes =
      editor_text_bytes(QString::fromUtf8(GetParam().text), TextEncoding::Utf8, "f.lis");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), QByteArray(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         EditorSave,
                         ::testing::Values(SaveCase{"two_lines", "a\nb", "a\r\nb\r\n"},
                                           SaveCase{"crlf_text", "a\r\nb", "a\r\nb\r\n"},
                                           SaveCase{"final_line_end", "a\nb\n", "a\r\nb\r\n\r\n"},
                                           SaveCase{"empty", "", "\r\n"},
                                           SaveCase{"only_line_end", "\n", "\r\n\r\n"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Windows-1252 stores 'ó' as the single byte 0xF3, where UTF-8 would need two.
TEST(LibraryFiles, EditorSaveInWindows1252) {
  Result<QByteArray> bytes =
      editor_text_bytes(QStringLiteral("Pós"), TextEncoding::Windows1252, "f");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), QByteArray("P\xF3s\r\n"));
}

// An editor's text saved and read back as the windows do: CR LF and one more line end on the
// disk, the lines joined by '\n' in the editor.
TEST(LibraryFiles, EditorTextSavedAndReadBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("mplist.lis"));
  ASSERT_TRUE(
      write_editor_text(file, QStringLiteral("materiais\n1  2.0E+005"), TextEncoding::Utf8).ok());
  EXPECT_EQ(testing::file_bytes(file), QByteArray("materiais\r\n1  2.0E+005\r\n"));
  // Reading drops the CRs and the extra line end the save added, so the text comes back exactly as
  // it was before saving.
  const Result<QString> text = read_editor_text(file);
  ASSERT_TRUE(text.ok()) << testing::error_text(text).toStdString();
  EXPECT_EQ(text.value(), QStringLiteral("materiais\n1  2.0E+005"));
}

// A save that cannot be made names the file and leaves what was there.
TEST(LibraryFiles, FailedEditorSaveKeepsTheEarlierFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("mplist.lis"));
  ASSERT_TRUE(testing::write_bytes(file, "earlier\r\n"));
  // σ has no Windows-1252 byte, so the save fails with an Encoding error naming the file, and the
  // earlier bytes stay.
  const Status unencodable =
      write_editor_text(file, QStringLiteral("tens\u00e3o \u03c3"), TextEncoding::Windows1252);
  ASSERT_FALSE(unencodable.ok());
  EXPECT_EQ(unencodable.error().kind, ErrorKind::Encoding);
  EXPECT_EQ(unencodable.error().file, file);
  EXPECT_EQ(testing::file_bytes(file), QByteArray("earlier\r\n"));

  const QString nowhere = dir.filePath(QStringLiteral("no such folder/mplist.lis"));
  // A file in a folder that does not exist can be neither written nor read. Both errors carry the
  // path, and the read is a FileOpen error.
  const Status missing_folder = write_editor_text(nowhere, QStringLiteral("a"));
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error().file, nowhere);

  const Result<QString> unreadable = read_editor_text(nowhere);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind, ErrorKind::FileOpen);
  EXPECT_EQ(unreadable.error().file, nowhere);
}

}  // namespace
}  // namespace veldra::core
