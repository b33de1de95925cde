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

// The lines of the file (either encoding). last_line_ended, when given, tells whether the text
// ends with a line end (an empty file counts as ended): a file cut short mid-line does not.
// A file too large for the memory left is an error naming it, never an abort.
Result<QStringList> read_text_lines(const QString& path, bool* last_line_ended = nullptr);

// Writes one file as write_file_set does: a failed write (a full disk above all) or a failed
// rename leaves the earlier file whole and is an error naming the file and the reason.
Status write_file_bytes(const QString& path, const QByteArray& bytes);

struct FileBytes {
  QString path;
  QByteArray bytes;
};

// Writes a set of files as one: every target is checked first (its folder exists, it is not
// itself a folder), then every file is written and flushed to disk in a temporary file beside
// its target. Only when all of them are written are the targets replaced, one by one: an
// existing target is first moved aside, then the temporary file is renamed into its place.
// When a rename fails (a file that cannot be moved or replaced: immutable, locked by another
// program), the files already replaced are put back and the new ones removed, so every target
// is as it was; the moved-aside copies are deleted only once every target is replaced. A target
// that is a symbolic link is followed: the file it names is replaced, the link stays. The error
// names the file and the reason; should a file fail to be put back, it also names the copy
// that holds its earlier content. A replaced file keeps its permissions; a new one gets those
// of any new file.
Status write_file_set(const std::vector<FileBytes>& files);

// True when both paths name one existing file (through "./", "..", symbolic or hard links).
bool same_file(const QString& a, const QString& b);

Status write_text_lines(const QString& path,
                        const QStringList& lines,
                        TextEncoding encoding = system_text_encoding());

}  // namespace veldra::core
