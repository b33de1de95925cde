#include "manager/core/input_files.h"

#include <QDir>
#include <QFileInfo>
#include <new>

#include "manager/core/text_file.h"
#include "manager/platform/paths.h"

namespace veldra::core {

namespace {

const QString kNote = QStringLiteral(" *** NOTE *** ");

QStringList list_file(const QString& header, const QStringList& rows, bool note_when_empty) {
  QStringList lines{QString(), note_when_empty && rows.isEmpty() ? kNote : header};
  lines += rows;
  return lines;
}

Status refuse_overwrite(const QString& model_path, const std::vector<InputFile>& files) {
  const QFileInfo model(model_path);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (model != QFileInfo(files[i].path)) continue;
    const QString message =
        i == 1 ? QStringLiteral(
                     "o arquivo de dados é o próprio arquivo de dados gerais desta "
                     "execução (%1), que seria substituído e depois apagado; "
                     "escolha outro nome ou outra pasta")
               : QStringLiteral(
                     "o arquivo de dados é um dos arquivos de entrada que a execução "
                     "grava (%1), e seria substituído; escolha outro nome ou outra "
                     "pasta");
    return Error{ErrorKind::Refused, model_path, 0, files[i].path, message.arg(files[i].path)};
  }
  return Done{};
}

QString absolute(const QString& path, QChar separator) {
  return platform::withSeparator(QFileInfo(path).absoluteFilePath(), separator);
}

}  // namespace

QStringList wd_lis_lines(const FileNameParts& mef, const Folders& folders, QChar separator) {
  return {QStringLiteral("arquivo para informar o caminho do diretório de análise"),
          QStringLiteral("caminho dos arquvios gerais"),
          QStringLiteral("#"),
          mef.dir + separator,
          QStringLiteral("caminho das dlls"),
          QStringLiteral("#"),
          folders.library,
          QStringLiteral("arquivo de dados"),
          QStringLiteral("#"),
          mef.base};
}

QStringList node_list_lines(const QStringList& rows) {
  return list_file(QStringLiteral("   NODE        X                   Y                   Z"), rows,
                   false);
}

QStringList element_list_lines(const QStringList& rows) {
  QStringList lines{QString(), QStringLiteral("    ELEM MAT TYP REL ESY SEC        NODES"),
                    QString()};
  lines += rows;
  return lines;
}

QStringList constraint_list_lines(const QStringList& rows) {
  return list_file(QStringLiteral("     NODE  LABEL     REAL           IMAG"), rows, true);
}

QStringList load_list_lines(const QStringList& rows) {
  return list_file(QStringLiteral("    NODE  LABEL     REAL           IMAG"), rows, true);
}

QStringList surface_load_list_lines(const QStringList& rows) {
  return list_file(
      QStringLiteral(" ELEMENT  LKEY     FACE NODES             REAL           IMAGINARY"), rows,
      true);
}

QStringList note_list_lines() {
  return {QString(), kNote};
}

namespace {

Result<ProcessorInput> prepare_input(const Folders& folders,
                                     const QString& mef_path,
                                     const QString& mec_path,
                                     const ProcessorOptions& options,
                                     const NumberFormat& format,
                                     QChar separator) {
  const QString mef_file = absolute(mef_path, separator);
  Result<ModelDataFile> mef = read_model_data_file(mef_file, ModelPart::Mef);
  if (!mef) return mef.error();
  const bool with_mec = !mec_path.isEmpty() && options.boundary_element_coupling();
  const QString mec_file = with_mec ? absolute(mec_path, separator) : QString();
  Result<ModelDataFile> mec = with_mec ? read_model_data_file(mec_file, ModelPart::Mec)
                                       : Result<ModelDataFile>(ModelDataFile{});
  if (!mec) return mec.error();
  Result<GeneralData> general = read_general_data(options, format);
  if (!general) return general.error();

  const FileNameParts parts = file_name_parts(mef_file, separator);
  const QString& lib = folders.library;
  ProcessorInput input;
  input.general_data_file = lib + parts.base + QStringLiteral(".txt");
  const ModelDataFile& m = mef.value();
  const ModelDataFile& b = mec.value();
  input.files = {
      {folders.wd_lis(), wd_lis_lines(parts, folders, separator)},
      {input.general_data_file, general_data_file_lines(general.value(), format)},
      {lib + QStringLiteral("nlist.lis"), node_list_lines(m.node_rows)},
      {lib + QStringLiteral("elist.lis"), element_list_lines(m.element_rows)},
      {lib + QStringLiteral("dlist.lis"), constraint_list_lines(m.constraint_rows)},
      {lib + QStringLiteral("flist.lis"), load_list_lines(m.load_rows)},
      {lib + QStringLiteral("sflis.lis"), surface_load_list_lines(m.surface_rows)},
      {lib + QStringLiteral("bnlist.lis"),
       with_mec ? node_list_lines(b.node_rows) : note_list_lines()},
      {lib + QStringLiteral("belist.lis"),
       with_mec ? element_list_lines(b.element_rows) : note_list_lines()},
      {lib + QStringLiteral("bdlist.lis"),
       with_mec ? constraint_list_lines(b.constraint_rows) : note_list_lines()},
      {lib + QStringLiteral("bflist.lis"),
       with_mec ? load_list_lines(b.load_rows) : note_list_lines()},
  };
  if (Status s = refuse_overwrite(mef_file, input.files); !s) return s.error();
  if (with_mec) {
    if (Status s = refuse_overwrite(mec_file, input.files); !s) return s.error();
  }
  return input;
}

Error out_of_memory(const QString& file) {
  return Error{ErrorKind::FileOpen, file, 0, QString(),
               QStringLiteral("não há memória suficiente para os arquivos de entrada feitos a "
                              "partir deste arquivo; nenhum arquivo foi gravado")};
}

}  // namespace

Result<ProcessorInput> prepare_processor_input(const Folders& folders,
                                               const QString& mef_path,
                                               const QString& mec_path,
                                               const ProcessorOptions& options,
                                               const NumberFormat& format,
                                               QChar separator) {
  // The rows of a huge model data file are copied into the list files: memory can run out
  // after the file was read.
  try {
    return prepare_input(folders, mef_path, mec_path, options, format, separator);
  } catch (const std::bad_alloc&) {
    return out_of_memory(mef_path);
  }
}

Status write_processor_input(const ProcessorInput& input, TextEncoding encoding) {
  std::vector<FileBytes> files;
  files.reserve(input.files.size());
  for (const InputFile& file : input.files) {
    try {
      Result<QByteArray> encoded = encode_lines(file.lines, encoding, file.path);
      if (!encoded) return encoded.error();
      files.push_back({file.path, std::move(encoded).value()});
    } catch (const std::bad_alloc&) {
      return out_of_memory(file.path);
    }
  }
  return write_file_set(files);
}

}  // namespace veldra::core
