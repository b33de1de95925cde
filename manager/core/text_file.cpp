#include "manager/core/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace veldra::core {

QStringList split_lines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines.append(text.sliced(start, i - start));
    if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < n) lines.append(text.sliced(start));
  return lines;
}

QString join_crlf(const QStringList& lines) {
  QString out;
  for (const QString& line : lines) out += line + QStringLiteral("\r\n");
  return out;
}

Result<QByteArray> encode_lines(const QStringList& lines,
                                TextEncoding encoding,
                                const QString& file_for_errors) {
  QByteArray out;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    qsizetype at = 0;
    std::optional<QByteArray> bytes = encode_text(lines[i], encoding, &at);
    if (!bytes) {
      const QString character = lines[i].mid(at, lines[i][at].isHighSurrogate() ? 2 : 1);
      return Error{
          ErrorKind::Encoding, file_for_errors, i + 1, character,
          QStringLiteral("o caractere \"%1\" não pode ser gravado na codificação %2")
              .arg(character, encoding == TextEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                             : QStringLiteral("Windows-1252"))};
    }
    out += *bytes;
    out += "\r\n";
  }
  return out;
}

Result<QStringList> read_text_lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return Error{ErrorKind::FileOpen, path, 0, QString(),
                 QStringLiteral("não foi possível abrir o arquivo para leitura (%1)")
                     .arg(file.errorString())};
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return Error{ErrorKind::FileOpen, path, 0, QString(),
                 QStringLiteral("não foi possível ler o arquivo (%1)").arg(file.errorString())};
  }
  return split_lines(decode_text(bytes));
}

Status write_file_bytes(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return Error{ErrorKind::FileWrite, path, 0, QString(),
                 QStringLiteral("não foi possível criar o arquivo (%1)").arg(file.errorString())};
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    return Error{ErrorKind::FileWrite, path, 0, QString(),
                 QStringLiteral("não foi possível gravar o arquivo (%1)").arg(file.errorString())};
  }
  return Done{};
}

namespace {

std::filesystem::path file_system_path(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

Status check_target(const QString& path) {
  const QFileInfo target(path);
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir()) {
    return Error{ErrorKind::FileWrite, path, 0, QString(),
                 QStringLiteral("a pasta %1 não existe; nenhum arquivo foi gravado")
                     .arg(QDir::toNativeSeparators(folder.absoluteFilePath()))};
  }
  if (target.isDir()) {
    return Error{ErrorKind::FileWrite, path, 0, QString(),
                 QStringLiteral("existe uma pasta com este nome; nenhum arquivo foi gravado")};
  }
  return Done{};
}

// A new file beside `path`, created with the permissions of any new file, holding the bytes;
// its name on success.
Result<QString> write_beside(const QString& path, const QByteArray& bytes) {
  const QFileInfo target(path);
  QString error_text;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const QString name = target.absolutePath() + QLatin1Char('/') + QLatin1Char('.') +
                         target.fileName() +
                         QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8,
                                                       16, QLatin1Char('0'));
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      error_text = file.errorString();
      if (QFileInfo::exists(name)) continue;
      break;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    error_text = file.errorString();
    file.close();
    if (written && file.error() == QFileDevice::NoError) return name;
    QFile::remove(name);
    break;
  }
  return Error{ErrorKind::FileWrite, path, 0, QString(),
               QStringLiteral("não foi possível gravar o arquivo (%1); nenhum arquivo foi gravado")
                   .arg(error_text)};
}

}  // namespace

Status write_file_set(const std::vector<FileBytes>& files) {
  for (const FileBytes& file : files) {
    if (Status s = check_target(file.path); !s) return s;
  }
  QStringList written;
  const auto remove_written = [&written] {
    for (const QString& name : written) QFile::remove(name);
  };
  for (const FileBytes& file : files) {
    Result<QString> temporary = write_beside(file.path, file.bytes);
    if (!temporary) {
      remove_written();
      return temporary.error();
    }
    written.append(temporary.value());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    std::filesystem::rename(file_system_path(written[static_cast<qsizetype>(i)]),
                            file_system_path(files[i].path), error);
    if (error) {
      written = written.mid(static_cast<qsizetype>(i));
      remove_written();
      return Error{ErrorKind::FileWrite, files[i].path, 0, QString(),
                   QStringLiteral("não foi possível substituir o arquivo (%1)")
                       .arg(QString::fromStdString(error.message()))};
    }
  }
  return Done{};
}

Status write_text_lines(const QString& path, const QStringList& lines, TextEncoding encoding) {
  Result<QByteArray> bytes = encode_lines(lines, encoding, path);
  if (!bytes) return bytes.error();
  return write_file_bytes(path, bytes.value());
}

}  // namespace veldra::core
