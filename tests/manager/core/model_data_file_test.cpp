#include "manager/core/model_data_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "manager/core/text_codec.h"
#include "manager/core/text_file.h"
#include "test_support.h"

namespace veldra::core {
namespace {

using testing::data_path;
using testing::error_text;
using testing::file_bytes;

QStringList basic_model() {
  return split_lines(decode_text(file_bytes(data_path("basic.model.ref"))));
}

TEST(ModelDataFile, CountsAndRowRangesOfTheConvertedSample) {
  const QStringList lines = basic_model();
  Result<ModelDataFile> model = read_model_data(lines, "basic.txt", ModelPart::Mef);
  ASSERT_TRUE(model.ok()) << error_text(model).toStdString();
  const ModelDataFile& m = model.value();
  EXPECT_EQ(m.counts.nn, 7);
  EXPECT_EQ(m.counts.ne, 3);
  EXPECT_EQ(m.counts.nd, 4);
  EXPECT_EQ(m.counts.nf, 2);
  EXPECT_EQ(m.counts.ns, 2);
  EXPECT_EQ(m.node_rows, lines.mid(11, 7));
  EXPECT_EQ(m.element_rows, lines.mid(7 + 15, 3));
  EXPECT_EQ(m.constraint_rows, lines.mid(7 + 3 + 19, 4));
  EXPECT_EQ(m.load_rows, lines.mid(7 + 3 + 4 + 23, 2));
  EXPECT_EQ(m.surface_rows, lines.mid(7 + 3 + 4 + 2 + 27, 2));
  EXPECT_TRUE(m.node_rows.first().startsWith(QStringLiteral("       1    ")));
  EXPECT_TRUE(m.surface_rows.last().startsWith(QStringLiteral("      1     0     0")));
}

TEST(ModelDataFile, CountIsReadFromThe21stCharacter) {
  QStringList lines = basic_model();
  // Text before the 21st character is free. Both labels put "7" at index 20, so both parse.
  lines[2] = QStringLiteral("Número de Nós     : 7");  // the count is the 21st character
  EXPECT_TRUE(read_model_data(lines, "m.txt", ModelPart::Mef).ok());
  lines[2] = QStringLiteral("Nodes:              7");
  EXPECT_TRUE(read_model_data(lines, "m.txt", ModelPart::Mef).ok());
}

TEST(ModelDataFile, MecPartDoesNotNeedItsSurfaceRowsButReadsItsFifthCount) {
  QStringList lines = basic_model();
  lines.removeLast();
  EXPECT_FALSE(read_model_data(lines, "m.txt", ModelPart::Mef).ok());
  EXPECT_TRUE(read_model_data(lines, "m.txt", ModelPart::Mec).ok());
  lines[6] = QStringLiteral("Elementos Carreg.  : dois");
  Result<ModelDataFile> mec = read_model_data(lines, "m.txt", ModelPart::Mec);
  ASSERT_FALSE(mec.ok());
  EXPECT_EQ(mec.error().line, 7);
}

// A zero count needs neither rows nor the four lines before them, so dropping six lines from the
// end still parses.
TEST(ModelDataFile, ZeroCountsAtTheEndNeedNoLines) {
  QStringList lines = basic_model();
  lines[6] = QStringLiteral("Elementos Carreg.  : 0");
  lines = lines.mid(0, lines.size() - 2);  // the two face rows
  lines = lines.mid(0, lines.size() - 4);  // and the face headings
  Result<ModelDataFile> model = read_model_data(lines, "m.txt", ModelPart::Mef);
  ASSERT_TRUE(model.ok()) << error_text(model).toStdString();
  EXPECT_TRUE(model.value().surface_rows.isEmpty());
}

struct FaultCase {
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  int line;          // 1-based line to replace; 0 to keep all
  const char* text;  // its new text
  int keep;          // lines kept; -1 for all
  ErrorKind kind;
  qint64 error_line;
  const char* error_value;
};

class ModelDataFileFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ModelDataFileFault, StopsNamingFileLineAndValue) {
  const FaultCase& c = GetParam();
  QStringList lines = basic_model();
  // The replacement is applied before the cut, so a case may do either or both.
  if (c.line > 0) lines[c.line - 1] = QString::fromUtf8(c.text);
  if (c.keep >= 0) lines = lines.mid(0, c.keep);
  Result<ModelDataFile> model = read_model_data(lines, "mef.txt", ModelPart::Mef);
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().kind, c.kind);
  EXPECT_EQ(model.error().file, QStringLiteral("mef.txt"));
  EXPECT_EQ(model.error().line, c.error_line);
  EXPECT_EQ(model.error().value, QString::fromUtf8(c.error_value));
  EXPECT_TRUE(model.error().text().startsWith(QStringLiteral("mef.txt:%1: ").arg(c.error_line)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ModelDataFileFault,
    ::testing::Values(
        FaultCase{"six_lines", 0, "", 6, ErrorKind::MissingLine, 7, ""},
        FaultCase{"empty_file", 0, "", 0, ErrorKind::MissingLine, 1, ""},
        FaultCase{"count_not_integer", 5, "Direções Restritas : quatro", -1, ErrorKind::BadNumber,
                  5, " quatro"},
        FaultCase{"count_real", 3, "Número de Nós      : 7.0", -1, ErrorKind::BadNumber, 3, " 7.0"},
        FaultCase{"count_trailing_blank", 4, "Número de Elementos: 3 ", -1, ErrorKind::BadNumber, 4,
                  " 3 "},
        FaultCase{"count_missing", 6, "Direções Carregadas:", -1, ErrorKind::BadNumber, 6, ""},
        FaultCase{"count_negative", 3, "Número de Nós      : -1", -1, ErrorKind::BadNumber, 3,
                  " -1"},
        FaultCase{"nodes_past_end", 3, "Número de Nós      : 2000", -1, ErrorKind::MissingLine, 3,
                  " 2000"},
        FaultCase{"elements_past_end", 4, "Número de Elementos: 40", -1, ErrorKind::MissingLine, 4,
                  " 40"},
        FaultCase{"faces_past_end", 0, "", 44, ErrorKind::MissingLine, 7, " 2"},
        FaultCase{"huge_count", 7, "Elementos Carreg.  : 2147483647", -1, ErrorKind::MissingLine, 7,
                  " 2147483647"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A count that disagrees with its rows: the file is refused at the first line after the block
// that is not the blank line and heading the layout puts there, instead of copying a row of
// the next block, or its heading, into the list files.
struct MismatchCase {
  friend void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  int count_line;          // the count changed
  const char* count_text;  // its new line
  int error_line;          // the line named
  const char* found;       // that line's text
};

class ModelDataFileMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(ModelDataFileMismatch, RefusesTheFileNamingTheLine) {
  const MismatchCase& c = GetParam();
  QStringList lines = basic_model();
  lines[c.count_line - 1] = QString::fromUtf8(c.count_text);
  for (const ModelPart part : {ModelPart::Mef, ModelPart::Mec}) {
    // Mec is skipped for the face count, since that part never reads surface rows.
    if (part == ModelPart::Mec && c.count_line == 7) continue;  // no surface rows for MEC
    Result<ModelDataFile> model = read_model_data(lines, "mef.txt", part);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error().kind, ErrorKind::CountMismatch);
    EXPECT_EQ(model.error().line, c.error_line);
    EXPECT_EQ(model.error().value, QString::fromUtf8(c.found));
    EXPECT_TRUE(model.error().text().startsWith(QStringLiteral("mef.txt:%1: ").arg(c.error_line)))
        << model.error().text().toStdString();
  }
}

// basic.model.ref: nodes 12-18, blank 19, heading 20; elements 23-25, blank 26, heading 27;
// constraints 30-33, blank 34, heading 35; loads 38-39, blank 40, heading 41; faces 44-45.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ModelDataFileMismatch,
    ::testing::Values(
        MismatchCase{"nodes_one_below", 3, "Número de Nós      : 6", 18,
                     "  123456         100000.00000000     -100000.00000000           3.14159265"},
        MismatchCase{"nodes_one_above", 3, "Número de Nós      : 8", 20,
                     "Conectividade dos Elementos:"},
        MismatchCase{"elements_one_below", 4, "Número de Elementos: 2", 25,
                     "1234567           1           2           0           0           1        "
                     "   1       2       3       4       5       6  123456       7"},
        MismatchCase{"elements_one_above", 4, "Número de Elementos: 4", 27, "Vinculação dos Nós:"},
        MismatchCase{"constraints_one_below", 5, "Direções Restritas : 3", 33,
                     "   123456  ROTX        1.0000000000"},
        MismatchCase{"loads_one_below", 6, "Direções Carregadas: 1", 39,
                     "       6  FZ        -2500.00000000"},
        MismatchCase{"loads_one_above", 6, "Direções Carregadas: 3", 41,
                     "Carregamento Distribuído:"},
        MismatchCase{"faces_one_below", 7, "Elementos Carreg.  : 1", 45,
                     "      1     0     0        1.2500000000"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ModelDataFile, HeadingMayCarryTrailingBlanksAndFileMayEndAfterItsLastBlock) {
  QStringList lines = basic_model();
  lines[19] += QStringLiteral("   ");
  lines.append(QString());  // the extra line end an editor save adds
  Result<ModelDataFile> model = read_model_data(lines, "m.txt", ModelPart::Mef);
  ASSERT_TRUE(model.ok()) << error_text(model).toStdString();
  EXPECT_EQ(model.value().surface_rows.size(), 2);
  lines[19] = QStringLiteral("Conectividade:");
  Result<ModelDataFile> renamed = read_model_data(lines, "m.txt", ModelPart::Mef);
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(renamed.error().line, 20);
}

// The last row of a file that ends without a line end may be cut short (a copy or a write that
// stopped): compared with the other rows of its block, a shorter one, or one with fewer fields,
// is refused; a whole one, a row followed by a line end and a row alone in its block are not.
struct CutCase {
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  ModelPart part;
  int keep;          // lines kept; -1 for all
  int line;          // 1-based line replaced; 0 for none
  const char* text;  // its new text
  bool ended;        // a line end follows the last line
  bool refused;
};

class ModelDataFileLastRow : public ::testing::TestWithParam<CutCase> {};

TEST_P(ModelDataFileLastRow, IsRefusedOnlyWhenItLooksCut) {
  const CutCase& c = GetParam();
  QStringList lines = basic_model();
  if (c.keep >= 0) lines = lines.mid(0, c.keep);
  if (c.line > 0) lines[c.line - 1] = QString::fromUtf8(c.text);
  // The fourth argument says whether a line end followed the last line. Without one, the last row
  // is compared with the other rows of its block.
  Result<ModelDataFile> model = read_model_data(lines, "mef.txt", c.part, c.ended);
  if (!c.refused) {
    EXPECT_TRUE(model.ok()) << error_text(model).toStdString();
    return;
  }
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().kind, ErrorKind::CutRow);
  EXPECT_EQ(model.error().line, lines.size());
  EXPECT_EQ(model.error().value, lines.last());
  EXPECT_TRUE(model.error().text().startsWith(QStringLiteral("mef.txt:%1: ").arg(lines.size())))
      << model.error().text().toStdString();
}

// basic.model.ref: loads 38-39 (34 characters), faces 44-45 (39 characters), the file's end.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ModelDataFileLastRow,
    ::testing::Values(CutCase{"whole_face_row_no_line_end", ModelPart::Mef, -1, 0, "", false,
                              false},
                      CutCase{"face_row_cut_in_its_number", ModelPart::Mef, -1, 45,
                              "      1     0     0        1.25", false, true},
                      CutCase{"face_row_cut_before_its_value", ModelPart::Mef, -1, 45,
                              "      1     0     0", false, true},
                      CutCase{"face_row_cut_after_a_blank", ModelPart::Mef, -1, 45,
                              "      1     0     0    ", false, true},
                      CutCase{"short_face_row_with_line_end", ModelPart::Mef, -1, 45,
                              "      1     0     0        1.25", true, false},
                      CutCase{"longer_face_row_no_line_end", ModelPart::Mef, -1, 45,
                              "      1     0     0   123456789.2500000000", false, false},
                      CutCase{"face_row_with_trailing_blanks", ModelPart::Mef, -1, 45,
                              "      1     0     0        1.2500000000   ", false, false},
                      CutCase{"mec_load_row_cut", ModelPart::Mec, 39, 39,
                              "       6  FZ        -2500.0", false, true},
                      CutCase{"mec_whole_load_row", ModelPart::Mec, 39, 0, "", false, false},
                      CutCase{"mec_file_ending_after_its_loads_with_a_line_end", ModelPart::Mec, 39,
                              39, "       6  FZ        -2500.0", true, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// With a count of 1 there is no other row to compare against, so a short last row without a line
// end is accepted.
TEST(ModelDataFile, RowAloneInItsBlockCannotBeComparedAndIsAccepted) {
  QStringList lines = basic_model();
  lines[6] = QStringLiteral("Elementos Carreg.  : 1");
  lines.removeLast();
  lines.last() = QStringLiteral("      3     0     0      -50.0");
  EXPECT_TRUE(read_model_data(lines, "m.txt", ModelPart::Mef, false).ok());
}

// From the file's bytes: the line end (CR LF or LF) decides, and a cut file names its line.
TEST(ModelDataFile, FileCutInsideItsLastNumberIsRefusedAndAWholeOneWithoutLineEndIsNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray whole = file_bytes(data_path("basic.model.ref"));
  ASSERT_TRUE(whole.endsWith("1.2500000000\r\n"));
  const QString path = dir.filePath(QStringLiteral("m.txt"));
  QByteArray lf = whole;
  lf.replace("\r\n", "\n");
  // chopped(2) of the CR LF file, and chopped(1) of the LF file, remove only the final line end
  // and leave a whole row, so both are accepted.
  for (const QByteArray& text : {whole.chopped(2), lf.chopped(1), lf}) {
    ASSERT_TRUE(testing::write_bytes(path, text));
    Result<ModelDataFile> model = read_model_data_file(path, ModelPart::Mef);
    EXPECT_TRUE(model.ok()) << error_text(model).toStdString();
  }
  for (const QByteArray& text : {whole.chopped(4), lf.chopped(3)}) {
    ASSERT_TRUE(testing::write_bytes(path, text));
    Result<ModelDataFile> model = read_model_data_file(path, ModelPart::Mef);
    ASSERT_FALSE(model.ok());
    EXPECT_EQ(model.error().kind, ErrorKind::CutRow);
    EXPECT_EQ(model.error().line, 45);
    EXPECT_EQ(model.error().value, QStringLiteral("      1     0     0        1.25000000"));
  }
}

TEST(ModelDataFile, MissingFileIsAnOpenError) {
  // A file that does not exist fails at opening, before any line is read.
  Result<ModelDataFile> model = read_model_data_file(data_path("none.txt"), ModelPart::Mef);
  ASSERT_FALSE(model.ok());
  EXPECT_EQ(model.error().kind, ErrorKind::FileOpen);
}

}  // namespace
}  // namespace veldra::core
