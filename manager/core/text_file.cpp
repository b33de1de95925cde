#include "manager/core/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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

Result<QStringList> read_text_lines(const QString& path, bool* last_line_ended) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return Error{ErrorKind::FileOpen, path, 0, QString(),
                 QStringLiteral("não foi possível abrir o arquivo para leitura (%1)")
                     .arg(file.errorString())};
  }
  // A file larger than the memory left (a wrong file chosen, a limit on the address space)
  // makes an allocation fail; that is this file's error, not the end of the program.
  try {
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      return Error{ErrorKind::FileOpen, path, 0, QString(),
                   QStringLiteral("não foi possível ler o arquivo (%1)").arg(file.errorString())};
    }
    if (last_line_ended != nullptr) {
      *last_line_ended = bytes.isEmpty() || bytes.endsWith('\n') || bytes.endsWith('\r');
    }
    return split_lines(decode_text(bytes));
  } catch (const std::bad_alloc&) {
    return Error{ErrorKind::FileOpen, path, 0, QString(),
                 QStringLiteral("o arquivo (%1 bytes) é grande demais para a memória disponível")
                     .arg(file.size())};
  }
}

namespace {

std::filesystem::path file_system_path(const QString& path) {
#ifdef _WIN32
  return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString reason(const std::error_code& error) {
  return QString::fromLocal8Bit(error.message());
}

// The file a write to `path` replaces: a symbolic link is followed to the file it names, so
// that the link stays a link (as an editor saves through it).
QString followed(const QString& path) {
  QString current = path;
  for (int hop = 0; hop < 40; ++hop) {
    const QFileInfo info(current);
    if (!info.isSymbolicLink()) break;
    current = info.symLinkTarget();
  }
  return current;
}

Status check_target(const QString& path, const QString& given) {
  const QFileInfo target(path);
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir()) {
    return Error{ErrorKind::FileWrite, given, 0, QString(),
                 QStringLiteral("a pasta %1 não existe; nenhum arquivo foi gravado")
                     .arg(QDir::toNativeSeparators(folder.absoluteFilePath()))};
  }
  if (target.isDir()) {
    return Error{ErrorKind::FileWrite, given, 0, QString(),
                 QStringLiteral("existe uma pasta com este nome; nenhum arquivo foi gravado")};
  }
  return Done{};
}

// A name beside `path` that no file has yet: ".name.<random>.<kind>".
QString unused_name_beside(const QString& path, const char* kind) {
  const QFileInfo target(path);
  QString name;
  do {
    name = target.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + target.fileName() +
           QStringLiteral(".%1.").arg(QRandomGenerator::global()->generate(), 8, 16,
                                      QLatin1Char('0')) +
           QLatin1String(kind);
  } while (QFileInfo::exists(name) || QFileInfo(name).isSymbolicLink());
  return name;
}

// Waits until the written bytes are on the disk, so that a rename never puts in place a file
// whose blocks the system could still fail to store (or lose in a crash).
bool sync_to_disk(QFile& file, QString& error_text) {
  if (file.handle() < 0) return true;  // no descriptor to sync through
#ifdef _WIN32
  if (_commit(file.handle()) == 0) return true;
#else
  if (::fsync(file.handle()) == 0) return true;
  if (errno == EINVAL || errno == ENOTSUP) return true;  // a file system with nothing to sync
#endif
  error_text = qt_error_string(errno);
  return false;
}

// A new file beside `path`, created with the permissions of any new file, holding the bytes
// and synced to the disk; its name on success.
Result<QString> write_beside(const QString& path, const QString& given, const QByteArray& bytes) {
  QString name = unused_name_beside(path, "tmp");
  QFile file(name);
  bool opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  for (int attempt = 0; !opened && attempt < 16 && QFileInfo::exists(name); ++attempt) {
    name = unused_name_beside(path, "tmp");  // taken in the meantime
    file.setFileName(name);
    opened = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  QString error_text;
  if (!opened) {
    error_text = file.errorString();
  } else {
    bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written) error_text = file.errorString();
    written = written && sync_to_disk(file, error_text);
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
      written = false;
      error_text = file.errorString();
    }
    if (written) return name;
    QFile::remove(name);
  }
  return Error{ErrorKind::FileWrite, given, 0, QString(),
               QStringLiteral("não foi possível gravar o arquivo (%1); nenhum arquivo foi gravado")
                   .arg(error_text)};
}

// One file of a set on its way in.
struct Staged {
  QString given;      // the path the caller named
  QString target;     // the file replaced (symbolic links followed)
  QString temporary;  // the new content, until renamed into place
  QString aside;      // the earlier content moved aside; empty when there was none
  bool placed = false;
};

// Moves the target aside (when there is one) and renames the temporary file into its place.
// On failure the target is as it was, unless it could not be put back: then `aside` still
// names its earlier content.
Status replace(Staged& s) {
  std::error_code error;
  if (QFileInfo::exists(s.target)) {
    const QString aside = unused_name_beside(s.target, "old");
    std::filesystem::rename(file_system_path(s.target), file_system_path(aside), error);
    if (error) {
      return Error{ErrorKind::FileWrite, s.given, 0, QString(),
                   QStringLiteral("não foi possível substituir o arquivo (%1)").arg(reason(error))};
    }
    s.aside = aside;
  }
  std::filesystem::rename(file_system_path(s.temporary), file_system_path(s.target), error);
  if (!error) {
    s.placed = true;
    return Done{};
  }
  const QString failure = reason(error);
  if (!s.aside.isEmpty()) {
    std::error_code back;
    std::filesystem::rename(file_system_path(s.aside), file_system_path(s.target), back);
    if (!back) s.aside.clear();
  }
  return Error{ErrorKind::FileWrite, s.given, 0, QString(),
               QStringLiteral("não foi possível substituir o arquivo (%1)").arg(failure)};
}

// After `failure` at staged[failed]: puts back the earlier content of every file replaced
// before it, removes the new files and the temporary ones, and names any file that could not
// be put back with the copy that holds its earlier content.
Error roll_back(std::vector<Staged>& staged, std::size_t failed, Error failure) {
  QStringList kept_aside;
  if (!staged[failed].aside.isEmpty()) {
    kept_aside << QStringLiteral("%1 (em %2)").arg(staged[failed].given, staged[failed].aside);
  }
  for (std::size_t j = failed; j-- > 0;) {
    Staged& s = staged[j];
    std::error_code error;
    if (s.aside.isEmpty()) {
      std::filesystem::remove(file_system_path(s.target), error);
    } else {
      std::filesystem::rename(file_system_path(s.aside), file_system_path(s.target), error);
      if (error) kept_aside << QStringLiteral("%1 (em %2)").arg(s.given, s.aside);
    }
  }
  for (const Staged& s : staged) {
    if (!s.placed && !s.temporary.isEmpty()) QFile::remove(s.temporary);
  }
  if (kept_aside.isEmpty()) {
    failure.message += QStringLiteral("; nenhum arquivo foi gravado");
  } else {
    failure.message += QStringLiteral(
                           "; não foi possível repor o conteúdo anterior de %1; nenhum outro "
                           "arquivo foi alterado")
                           .arg(kept_aside.join(QStringLiteral(", ")));
  }
  return failure;
}

}  // namespace

Status write_file_bytes(const QString& path, const QByteArray& bytes) {
  return write_file_set({{path, bytes}});
}

Status write_file_set(const std::vector<FileBytes>& files) {
  std::vector<Staged> staged(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    staged[i].given = files[i].path;
    staged[i].target = followed(files[i].path);
    if (Status s = check_target(staged[i].target, staged[i].given); !s) return s;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    Result<QString> temporary = write_beside(staged[i].target, staged[i].given, files[i].bytes);
    if (!temporary) {
      for (const Staged& s : staged) {
        if (!s.temporary.isEmpty()) QFile::remove(s.temporary);
      }
      return temporary.error();
    }
    staged[i].temporary = temporary.value();
    // A replaced file keeps its permissions (a file only its owner may read stays so).
    const QFileInfo earlier(staged[i].target);
    if (earlier.exists()) QFile::setPermissions(staged[i].temporary, earlier.permissions());
  }
  for (std::size_t i = 0; i < staged.size(); ++i) {
    if (Status s = replace(staged[i]); !s) return roll_back(staged, i, s.error());
  }
  for (const Staged& s : staged) {
    if (!s.aside.isEmpty()) QFile::remove(s.aside);
  }
  return Done{};
}

bool same_file(const QString& a, const QString& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(file_system_path(a), file_system_path(b), error);
  return !error && same;
}

Status write_text_lines(const QString& path, const QStringList& lines, TextEncoding encoding) {
  Result<QByteArray> bytes = encode_lines(lines, encoding, path);
  if (!bytes) return bytes.error();
  return write_file_bytes(path, bytes.value());
}

}  // namespace veldra::core
