// Runs the built veldra in temporary folders and compares what it writes with the core's own
// output and with the committed references.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "manager/core/export_conversion.h"
#include "manager/core/input_files.h"
#include "manager/core/text_file.h"
#include "test_support.h"

namespace veldra {
namespace {

using core::testing::data_path;
using core::testing::file_bytes;
using core::testing::write_bytes;

// What a veldra run left behind. exit_code stays -1 when the process did not finish in time or did
// not exit normally.
struct Outcome {
  int exit_code = -1;
  QByteArray out;
  QByteArray err;
};

// Runs the built veldra with `arguments` in `folder`. The environment is the system's with each
// "NAME=VALUE" of `environment` set over it. The default LC_ALL=C keeps messages and numbers
// independent of the user's locale. `in_child`, where given, runs in the child before the program
// starts; this is Unix only.
Outcome veldra(const QStringList& arguments,
               const QString& folder,
               const QStringList& environment = {QStringLiteral("LC_ALL=C")},
               const std::function<void()>& in_child = {}) {
  QProcess process;
#ifndef _WIN32
  if (in_child) process.setChildProcessModifier(in_child);
#endif
  process.setProgram(QStringLiteral(VELDRA_EXECUTABLE));
  process.setArguments(arguments);
  process.setWorkingDirectory(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& variable : environment) {
    // The name is the text before the first '='. The value is everything after it, so "A=b=c" sets
    // A to "b=c".
    env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
  }
  process.setProcessEnvironment(env);
  process.start();
  // Waits at most 60 000 ms. On timeout the default Outcome comes back, with exit code -1 and no
  // output.
  if (!process.waitForFinished(60000)) return {};
  Outcome run;
  // A crash reports -1, so it can never pass as exit code 0.
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// One line on the standard error, beginning with "veldra: ".
bool is_one_line_error(const QByteArray& err) {
  // True only when the error starts with "veldra: " and its one line end is the last byte.
  return err.startsWith("veldra: ") && err.endsWith('\n') && err.count('\n') == 1;
}

// The model bytes the core itself produces from an export, using the given decimal separator and
// the system text encoding. This is the reference the command's output is compared with. On
// failure it returns marker text, so a comparison fails showing the cause.
QByteArray core_model_bytes(const QString& export_file, const QString& separator) {
  core::Result<QStringList> model =
      core::convert_export_file(export_file, core::NumberFormat::with_separator(separator));
  if (!model) return "<conversion failed>";
  core::Result<QByteArray> bytes =
      core::encode_lines(model.value(), core::system_text_encoding(), QString());
  return bytes.ok() ? bytes.value() : QByteArray("<encoding failed>");
}

class Veldra : public ::testing::Test {
 protected:
  // Every test gets a fresh temporary folder and its folder layout. The library folder is made up
  // front because prepare writes there.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folders_ = core::folders_of(dir_.path());
    ASSERT_TRUE(QDir().mkpath(folders_.library));
  }

  QString path(const QString& name) const { return dir_.filePath(name); }

  // Converts a sample with the batch command into the temporary folder.
  QString converted(const QString& stem) {
    // Converts a sample with the batch command into stem.txt. Under the save-name rule, "-o stem"
    // gains ".txt".
    const Outcome run = veldra({"convert", data_path(stem + ".adf"), "-o", stem}, dir_.path());
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    return path(stem + ".txt");
  }

  QTemporaryDir dir_;
  core::Folders folders_;
};

// Three ways to ask for help. Each must exit 0 with text on stdout and nothing on stderr. The
// top-level help must also mention prepare.
TEST_F(Veldra, HelpExitsZeroAndNamesBothCommands) {
  for (const QStringList& args :
       {QStringList{"--help"}, QStringList{"help", "prepare"}, QStringList{"convert", "--help"}}) {
    const Outcome run = veldra(args, dir_.path());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.contains("veldra ")) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
  }
  EXPECT_TRUE(veldra({"--help"}, dir_.path()).out.contains("veldra prepare"));
}

class UsageErrors : public Veldra, public ::testing::WithParamInterface<const char*> {};

// Each parameter is split at spaces; "" yields an empty argument list. Every such line must exit 2
// with a single "veldra: " line on stderr and nothing on stdout.
TEST_P(UsageErrors, ExitTwoWithOneLine) {
  const QStringList args =
      QString::fromUtf8(GetParam()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const Outcome run = veldra(args, dir_.path());
  EXPECT_EQ(run.exit_code, 2) << GetParam();
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CommandLines,
                         UsageErrors,
                         ::testing::Values("",
                                           "frobnicate",
                                           "convert",
                                           "convert a.adf b.adf",
                                           "convert a.adf --bogus",
                                           "convert a.adf -o",
                                           "prepare",
                                           "prepare --mef",
                                           "prepare --mef a --coupling x",
                                           "prepare --mef a --analysis plastica",
                                           "prepare --mef a --run=1",
                                           "prepare a.txt",
                                           "convert a.adf --decimal-separator=",
                                           "prepare --mef a --iterations",
                                           "convert a.adf --force=yes"));

// The converted file must match both the committed reference and the core's own output with '.' as
// separator.
TEST_F(Veldra, ConvertWritesTheReferenceBytesAndTheCoresBytes) {
  const Outcome run = veldra({"convert", data_path("basic.adf"), "-o", "modelo.txt"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_EQ(file_bytes(path("modelo.txt")), file_bytes(data_path("basic.model.ref")));
  EXPECT_EQ(file_bytes(path("modelo.txt")), core_model_bytes(data_path("basic.adf"), "."));
}

TEST_F(Veldra, ConvertToStandardOutput) {
  // Without -o the model goes to stdout.
  const Outcome run = veldra({"convert", data_path("no-loads.adf")}, dir_.path());
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, file_bytes(data_path("no-loads.model.ref")));
}

// "viga" gains ".txt". "sapata.txt.txt", which already ends in .txt, is kept as given. No file
// named bare "viga" may appear.
TEST_F(Veldra, ConvertFollowsTheSaveNameRule) {
  ASSERT_EQ(veldra({"convert", data_path("basic.adf"), "-o", "viga"}, dir_.path()).exit_code, 0);
  ASSERT_EQ(
      veldra({"convert", data_path("basic.adf"), "-o", "sapata.txt.txt"}, dir_.path()).exit_code,
      0);
  EXPECT_TRUE(QFileInfo::exists(path("viga.txt")));
  EXPECT_TRUE(QFileInfo::exists(path("sapata.txt.txt")));
  EXPECT_FALSE(QFileInfo::exists(path("viga")));
}

// Without --force an existing m.txt stays "keep" with status 1. With --force, "-o m" resolves to
// the same m.txt and replaces it.
TEST_F(Veldra, ConvertReplacesAnExistingFileOnlyWithForce) {
  ASSERT_TRUE(write_bytes(path("m.txt"), "keep"));
  Outcome run = veldra({"convert", data_path("basic.adf"), "-o", "m.txt"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_EQ(file_bytes(path("m.txt")), QByteArray("keep"));
  run = veldra({"convert", data_path("basic.adf"), "-o", "m", "--force"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(file_bytes(path("m.txt")), file_bytes(data_path("basic.model.ref")));
}

// The first run replaces the default environment with a comma locale. The second keeps LC_ALL=C
// and asks for ',' explicitly. Both must print the core's comma output, where numbers look like
// "123,45678910".
TEST_F(Veldra, ConvertInUserCommaLocaleAndWithTheOption) {
  const QByteArray comma = core_model_bytes(data_path("basic.adf"), ",");
  ASSERT_TRUE(comma.contains("123,45678910"));
  Outcome run = veldra({"convert", data_path("basic.adf")}, dir_.path(),
                       {"LC_ALL=pt_BR.UTF-8", "LC_NUMERIC=pt_BR.UTF-8", "LANG=pt_BR.UTF-8"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, comma);
  run = veldra({"convert", data_path("basic.adf"), "--decimal-separator", ","}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, comma);
}

TEST_F(Veldra, ConvertErrorsNameFileLineAndValueOnOneLine) {
  Outcome run = veldra({"convert", data_path("invalid.adf"), "-o", "x"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(QString::fromUtf8(run.err),
            QStringLiteral("veldra: %1: O arquivo de dados não se encontra no formato correto\n")
                .arg(data_path("invalid.adf")));
  EXPECT_FALSE(QFileInfo::exists(path("x.txt")));

  QByteArray bad = file_bytes(data_path("basic.adf"));
  bad.replace("       4       0       0-2.500000000E-01",
              "       4       0       0-2.5000000x0E-01");
  ASSERT_TRUE(write_bytes(path("bad.adf"), bad));
  run = veldra({"convert", "bad.adf", "-o", "x"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("veldra: bad.adf:16: ")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("\"-2.5000000x0E-01\"")) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("x.txt")));

  run = veldra({"convert", "none.adf"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.startsWith("veldra: none.adf: ")) << run.err.toStdString();
}

// The batch command and the core write the same files, byte for byte.
TEST_F(Veldra, PrepareWritesTheSameBytesAsTheCore) {
  // The core prepares and writes the files with numeric options, and the test keeps their bytes.
  // The files are then deleted and veldra writes them again from the named options. The test
  // expects "Elasto-Visco-Plástica", "Quadrática" and "MEC-Mindlin" to give the same bytes as
  // analysis 3, degree 0 and coupling 3.
  const QString mef = converted("basic");
  const QString mec = converted("no-loads");
  core::ProcessorOptions options;
  options.degree = 0;
  options.analysis = 3;
  options.coupling = 3;
  options.increments = QStringLiteral("35");
  options.force_tolerance = QStringLiteral("2.5e-4");
  core::Result<core::ProcessorInput> input = core::prepare_processor_input(
      folders_, mef, mec, options, core::NumberFormat::with_separator(","));
  ASSERT_TRUE(input.ok());
  ASSERT_TRUE(core::write_processor_input(input.value()).ok());
  std::vector<QByteArray> expected;
  for (const core::InputFile& f : input.value().files) {
    expected.push_back(file_bytes(f.path));
    // Removing each file ensures that what is read after the command is what veldra wrote.
    ASSERT_TRUE(QFile::remove(f.path));
  }
  const Outcome run = veldra(
      {"prepare", "--start-folder", dir_.path(), "--mef", "basic.txt", "--mec", "no-loads.txt",
       "--analysis", "Elasto-Visco-Plástica", "--degree", "Quadrática", "--coupling", "MEC-Mindlin",
       "--increments", "35", "--force-tolerance", "2,5e-4", "--decimal-separator", ","},
      dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(file_bytes(input.value().files[i].path), expected[i])
        << input.value().files[i].path.toStdString();
  }
  // The second file's last line must show the comma separator, as in "2,5E-004".
  EXPECT_TRUE(
      expected[1].endsWith("     2        1        1       0       35      1  2,5E-004  "
                           "1,0E-005      200       1  28      0     3     1    0,00\r\n"));
  // One stdout line for each of the 11 files written.
  EXPECT_EQ(run.out.count('\n'), 11);  // one line a file written
}

// With only --mef, prepare works in the current folder and writes the default figures, such as
// tolerances 1.0E-005 and 200 iterations. The four b*list files hold only the note line.
TEST_F(Veldra, PrepareDefaultsInTheCurrentFolder) {
  const QString mef = converted("basic");
  const Outcome run = veldra({"prepare", "--mef", "basic.txt"}, dir_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(file_bytes(folders_.library + "basic.txt")
                  .endsWith("     3        0        0       0       20      1  1.0E-005  1.0E-005"
                            "      200       1  27      0     0     1    0.00\r\n"));
  for (const char* b : {"bnlist.lis", "belist.lis", "bdlist.lis", "bflist.lis"}) {
    EXPECT_EQ(file_bytes(folders_.library + b), QByteArray("\r\n *** NOTE *** \r\n"));
  }
}

TEST_F(Veldra, PrepareErrorsWriteNothing) {
  const QString mef = converted("basic");
  // A count that is not a number is named in quotes, and wd.lis is not written.
  Outcome run = veldra({"prepare", "--mef", mef, "--iterations", "duzentas"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("\"duzentas\""));
  EXPECT_FALSE(QFileInfo::exists(folders_.wd_lis()));

  // The model data file sits where prepare writes its general data file, under the same name. The
  // run must fail and leave that input byte for byte as it was.
  ASSERT_TRUE(QFile::copy(mef, folders_.library + "basic.txt"));
  run = veldra({"prepare", "--mef", folders_.library + "basic.txt"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_EQ(file_bytes(folders_.library + "basic.txt"), file_bytes(mef));
  EXPECT_FALSE(QFileInfo::exists(folders_.wd_lis()));

  // A start folder that does not exist is an error with status 1.
  run = veldra({"prepare", "--mef", mef, "--start-folder", path("nowhere")}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
}

#ifndef _WIN32
// A stand-in processor: records its folder and whether the general data file is there while
// it runs, then exits with the code given.
void write_stand_in(const core::Folders& folders, int exit_code) {
  // The script writes its working folder to ran-in.txt. It writes "present" to general-file.txt
  // only if bibliotecas/basic.txt exists from that folder at the time it runs.
  const QString script = QStringLiteral(
                             "#!/bin/sh\n"
                             "pwd > ran-in.txt\n"
                             "test -f bibliotecas/basic.txt && echo present > general-file.txt\n"
                             "exit %1\n")
                             .arg(exit_code);
  ASSERT_TRUE(write_bytes(folders.processor(), script.toUtf8()));
  // Owner read, write and execute only; without execute permission the process could not be
  // started.
  ASSERT_TRUE(QFile::setPermissions(folders.processor(),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// After the processor exits 0, it must have run in the auxiliary programs folder with the general
// data file present. The output must end with the finished message. Afterwards the general data
// file is gone while nlist.lis stays.
TEST_F(Veldra, PrepareRunStartsAndAwaitsTheProcessorThenDeletesTheGeneralDataFile) {
  converted("basic");
  write_stand_in(folders_, 0);
  const Outcome run = veldra({"prepare", "--mef", "basic.txt", "--run"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.endsWith("Processamento Terminado...\n"));
  EXPECT_EQ(file_bytes(folders_.auxiliary_programs + "general-file.txt"), QByteArray("present\n"));
  EXPECT_EQ(
      QFileInfo(
          QString::fromUtf8(file_bytes(folders_.auxiliary_programs + "ran-in.txt")).trimmed()),
      QFileInfo(folders_.auxiliary_programs));
  EXPECT_FALSE(QFileInfo::exists(folders_.library + "basic.txt"));
  EXPECT_TRUE(QFileInfo::exists(folders_.library + "nlist.lis"));
}

// The processor exits 3. veldra must exit 1 with a line that contains the 3. The general data file
// is deleted here too.
TEST_F(Veldra, PrepareRunReportsAFailedProcessor) {
  converted("basic");
  write_stand_in(folders_, 3);
  const Outcome run = veldra({"prepare", "--mef", "basic.txt", "--run"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("3")) << run.err.toStdString();
  // The files written are listed, but the processing is not reported as finished.
  EXPECT_TRUE(run.out.contains("nlist.lis"));
  EXPECT_FALSE(run.out.contains("Processamento Terminado")) << run.out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folders_.library + "basic.txt"));
}
#endif

// A prepare that cannot write its whole set writes nothing: the earlier run's wd.lis and list
// files stay as they were.
TEST_F(Veldra, FailedPrepareLeavesTheEarlierRunsFiles) {
  // A first prepare from no-loads leaves a full set. dlist.lis is then turned into a folder so the
  // next prepare cannot write it. That prepare fails naming dlist.lis, and wd.lis, nlist.lis and
  // the missing basic.txt show nothing of it was kept.
  const QString mef = converted("basic");
  const QString other = converted("no-loads");
  ASSERT_EQ(veldra({"prepare", "--mef", other}, dir_.path()).exit_code, 0);
  const QByteArray wd = file_bytes(folders_.wd_lis());
  const QByteArray nlist = file_bytes(folders_.library + "nlist.lis");
  ASSERT_TRUE(QFile::remove(folders_.library + "dlist.lis"));
  ASSERT_TRUE(QDir().mkpath(folders_.library + "dlist.lis"));  // a folder where a file goes
  const Outcome run = veldra({"prepare", "--mef", mef, "--coupling", "kelvin"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("dlist.lis")) << run.err.toStdString();
  EXPECT_EQ(file_bytes(folders_.wd_lis()), wd);
  EXPECT_EQ(file_bytes(folders_.library + "nlist.lis"), nlist);
  EXPECT_FALSE(QFileInfo::exists(folders_.library + "basic.txt"));
}

#ifdef __linux__
// A full disk: the save fails naming the file and the reason, with a non-zero status, and the
// earlier file stays whole (or no file is made when there was none).
class ConvertOnAFullDisk : public Veldra, public ::testing::WithParamInterface<bool> {};

// The parameter says whether m.txt exists before the disk is filled. When SmallDisk reports a skip
// reason, the test is skipped. The forced convert must fail naming disk/m.txt and the ENOSPC text
// from strerror. Then either the old file is intact, with the no-loads reference bytes, or no file
// exists.
TEST_P(ConvertOnAFullDisk, KeepsTheEarlierFileAndSaysWhy) {
  const bool earlier = GetParam();
  ASSERT_TRUE(QDir(dir_.path()).mkdir("disk"));
  const core::testing::SmallDisk disk(path("disk"));
  if (!disk.skipped().isEmpty()) {
    GTEST_SKIP() << disk.skipped().toStdString();
  }
  if (earlier) {
    ASSERT_EQ(veldra({"convert", data_path("no-loads.adf"), "-o", "disk/m"}, dir_.path()).exit_code,
              0);
  }
  const QByteArray before = file_bytes(path("disk/m.txt"));
  ASSERT_TRUE(disk.fill());
  const Outcome run =
      veldra({"convert", data_path("basic.adf"), "-o", "disk/m", "--force"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.err.startsWith("veldra: disk/m.txt: ")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(std::strerror(ENOSPC))) << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
  if (earlier) {
    EXPECT_EQ(file_bytes(path("disk/m.txt")), before);
    EXPECT_EQ(before, file_bytes(data_path("no-loads.model.ref")));
  } else {
    EXPECT_FALSE(QFileInfo::exists(path("disk/m.txt")));
  }
}

// Names the two cases "replacing" and "new_file".
INSTANTIATE_TEST_SUITE_P(Saves, ConvertOnAFullDisk, ::testing::Bool(), [](const auto& param_info) {
  return std::string(param_info.param ? "replacing" : "new_file");
});
#endif

// An output that is the export itself, however it is spelled, is refused even with --force,
// naming both; the export stays as it was.
class ConvertOntoItsInput : public Veldra, public ::testing::WithParamInterface<const char*> {};

// Each spelling resolves to inp.txt: directly, through "./" or "sub/..", through the save-name
// rule that adds .txt, or through the symbolic link. The error must start with the save target of
// the spelling and name inp.txt. The input bytes stay the same, and link.txt is still a link.
TEST_P(ConvertOntoItsInput, IsRefusedNamingBoth) {
  const QString output = QString::fromUtf8(GetParam());
  ASSERT_TRUE(QFile::copy(data_path("basic.adf"), path("inp.txt")));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("sub"));
  ASSERT_TRUE(QFile::link(path("inp.txt"), path("link.txt")));
  const Outcome run = veldra({"convert", "inp.txt", "-o", output, "--force"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  const QString err = QString::fromUtf8(run.err);
  EXPECT_TRUE(err.startsWith("veldra: " + core::save_target(output) + ": "))
      << run.err.toStdString();
  EXPECT_TRUE(err.contains(" inp.txt")) << run.err.toStdString();
  EXPECT_EQ(file_bytes(path("inp.txt")), file_bytes(data_path("basic.adf")));
  EXPECT_TRUE(QFileInfo(path("link.txt")).isSymbolicLink());
}

INSTANTIATE_TEST_SUITE_P(
    Spellings,
    ConvertOntoItsInput,
    ::testing::Values("inp.txt", "./inp.txt", "inp", "sub/../inp.txt", "link.txt", "link"));

// A list file that cannot be replaced (as one locked by another program): the files replaced
// before it are put back, so the earlier run's set stays whole.
class PrepareWithAFileThatCannotBeReplaced : public Veldra,
                                             public ::testing::WithParamInterface<const char*> {};

// A no-loads prepare leaves 10 files in the library folder; their names and bytes are kept. One
// list file is then held by core::testing::Immutable, with a skip when that reports a reason. The
// next prepare must fail naming that file and print nothing on stdout. It must leave the names,
// the bytes and wd.lis as they were, and only wd.lis in the auxiliary programs folder.
TEST_P(PrepareWithAFileThatCannotBeReplaced, KeepsTheWholeEarlierSet) {
  const QString mef = converted("basic");
  const QString other = converted("no-loads");
  ASSERT_EQ(veldra({"prepare", "--mef", other}, dir_.path()).exit_code, 0);
  const QStringList files =
      QDir(folders_.library).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  // The earlier set is exactly these 10 files; a different count would make the comparison below
  // meaningless.
  ASSERT_EQ(files.size(), 10);
  std::vector<QByteArray> before;
  for (const QString& name : files) before.push_back(file_bytes(folders_.library + name));
  const QByteArray wd = file_bytes(folders_.wd_lis());
  const QString locked_file = folders_.library + QString::fromUtf8(GetParam());
  const core::testing::Immutable locked(locked_file);
  if (!locked.skipped().isEmpty()) {
    GTEST_SKIP() << locked.skipped().toStdString();
  }
  const Outcome run =
      veldra({"prepare", "--mef", mef, "--mec", other, "--coupling", "kelvin"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).startsWith("veldra: " + locked_file + ": "))
      << run.err.toStdString();
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(file_bytes(folders_.wd_lis()), wd);
  EXPECT_EQ(QDir(folders_.library).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
  for (qsizetype i = 0; i < files.size(); ++i) {
    EXPECT_EQ(file_bytes(folders_.library + files[i]), before[static_cast<std::size_t>(i)])
        << files[i].toStdString();
  }
  EXPECT_EQ(QDir(folders_.auxiliary_programs).entryList(QDir::Files | QDir::Hidden),
            QStringList{"wd.lis"});
}

INSTANTIATE_TEST_SUITE_P(ListFiles,
                         PrepareWithAFileThatCannotBeReplaced,
                         ::testing::Values("elist.lis", "bflist.lis"));

#ifndef _WIN32
// An input larger than the memory the program may use (here a 3 GiB sparse file under a 4 GiB
// address space) ends with a message naming it and status 1, never with an abort.
class TooLargeInput : public Veldra, public ::testing::WithParamInterface<const char*> {};

// The input is a sparse file of 3 << 30 = 3 221 225 472 bytes. The child's address space is
// limited to 4 << 30 bytes before veldra starts. Both commands must end with status 1 and a line
// naming huge.txt and "memória". No out.txt or wd.lis may be left.
TEST_P(TooLargeInput, IsAnErrorNamingTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  // The test is skipped under the address sanitizer.
  GTEST_SKIP() << "the address sanitizer's shadow memory cannot be had under an address-space "
                  "limit";
#endif
  QFile huge(path("huge.txt"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(qint64{3} << 30));
  huge.close();
  const auto limit_memory = [] {
    const rlim_t bytes = rlim_t{4} << 30;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  };
  const QStringList arguments =
      QString::fromUtf8(GetParam()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const Outcome run = veldra(arguments, dir_.path(), {"LC_ALL=C"}, limit_memory);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("huge.txt: ")) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(QStringLiteral("memória")))
      << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path("out.txt")));
  EXPECT_FALSE(QFileInfo::exists(folders_.wd_lis()));
}

INSTANTIATE_TEST_SUITE_P(Commands,
                         TooLargeInput,
                         ::testing::Values("convert huge.txt -o out", "prepare --mef huge.txt"));
#endif

// A model data file cut inside its last number (its last row without a line end, shorter than
// the rows above it) is refused naming the line; the whole file without a final line end is
// not.
TEST_F(Veldra, PrepareRefusesAModelDataFileCutInsideItsLastRow) {
  const QByteArray whole = file_bytes(converted("basic"));
  ASSERT_TRUE(whole.endsWith("1.2500000000\r\n"));
  ASSERT_TRUE(write_bytes(path("cut.txt"), whole.chopped(4)));
  Outcome run = veldra({"prepare", "--mef", "cut.txt"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).startsWith("veldra: " + path("cut.txt") + ":45: "))
      << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folders_.wd_lis()));
  ASSERT_TRUE(write_bytes(path("cut.txt"), whole.chopped(2)));
  run = veldra({"prepare", "--mef", "cut.txt"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(file_bytes(folders_.library + "sflis.lis").endsWith("1.2500000000\r\n"));
}

// --version prints "veldra " plus VELDRA_VERSION and a line end, with nothing on stderr. An extra
// argument after it makes a usage error, status 2.
TEST_F(Veldra, VersionIsTheProjectsVersion) {
  const Outcome run = veldra({"--version"}, dir_.path());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, QByteArray("veldra " VELDRA_VERSION "\n"));
  EXPECT_TRUE(run.err.isEmpty());
  EXPECT_EQ(veldra({"--version", "x"}, dir_.path()).exit_code, 2);
}

// Each command's help lists its own options. Prepare's table must not show --output.
TEST_F(Veldra, HelpShowsEachCommandsOptionTable) {
  const QByteArray convert = veldra({"convert", "--help"}, dir_.path()).out;
  for (const char* option : {"-o, --output <MODEL>", "--force", "--decimal-separator <SEP>"})
    EXPECT_TRUE(convert.contains(option)) << option;
  const QByteArray prepare = veldra({"help", "prepare"}, dir_.path()).out;
  for (const char* option :
       {"--mef <FILE>", "--coupling <C>", "--displacement-tolerance <X>", "--run"})
    EXPECT_TRUE(prepare.contains(option)) << option;
  EXPECT_FALSE(prepare.contains("--output"));
}

TEST_F(Veldra, PrepareRunWithoutProcessorSaysSoAndDeletesTheGeneralDataFile) {
  converted("basic");
  const Outcome run = veldra({"prepare", "--mef", "basic.txt", "--run"}, dir_.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(is_one_line_error(run.err)) << run.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(run.err).contains(
      QStringLiteral("Erro ao iniciar o programa de processamento!")));
  EXPECT_FALSE(QFileInfo::exists(folders_.library + "basic.txt"));
}

}  // namespace
}  // namespace veldra
