// Text files as lists of lines: read in either encoding, written with CR LF after every line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "manager/core/error.h"
#include "manager/core/text_codec.h"

namespace veldra::core {

// The lines of a text: a line ends at CR LF, LF or a lone CR; a final line end starts no
// further line, so "a\r\nb\r\n" and "a\r\nb" both give {"a", "b"} and "" gives {}.
QStringList split_lines(const QString& text);

// Each line followed by CR LF; an empty line is CR LF alone.
QString join_crlf(const QStringList& lines);

// The bytes of a file of these lines in the encoding; fails naming the file, the line and
// the character that the encoding cannot represent.
Result<QByteArray> encode_lines(const QStringList& lines,
                                TextEncoding encoding,
                                const QString& file_for_errors);

Result<QStringList> read_text_lines(const QString& path);

// Writes the bytes to a temporary file beside path and renames it over path, so that a failed
// write leaves any earlier file whole.
Status write_file_bytes(const QString& path, const QByteArray& bytes);

struct FileBytes {
  QString path;
  QByteArray bytes;
};

// Writes a set of files as one: every target is checked first (its folder exists, it is not
// itself a folder), then every file is written to a temporary file beside its target, and only
// when all of them are written are they renamed over their targets. A failure before the
// renames removes the temporary files and leaves every target as it was. A rename can still
// fail (a target locked by another program); the error then names it and the files renamed
// before it are the new ones.
Status write_file_set(const std::vector<FileBytes>& files);

Status write_text_lines(const QString& path,
                        const QStringList& lines,
                        TextEncoding encoding = system_text_encoding());

}  // namespace veldra::core
