#include "manager/core/model_data_file.h"

#include <array>
#include <new>
#include <optional>

#include "manager/core/number_format.h"
#include "manager/core/text_file.h"

namespace veldra::core {

namespace {

const std::array<QString, 5> kCountNames = {QStringLiteral("o número de nós"),
                                            QStringLiteral("o número de elementos"),
                                            QStringLiteral("o número de direções restritas"),
                                            QStringLiteral("o número de direções carregadas"),
                                            QStringLiteral("o número de elementos carregados")};

Result<int> read_count(const QStringList& lines, const QString& path, int line_number) {
  const QString text = lines[line_number - 1].mid(20);
  const std::optional<int> value = read_integer(text);
  const QString& name = kCountNames[static_cast<std::size_t>(line_number - 3)];
  if (!value) {
    return Error{ErrorKind::BadNumber, path, line_number, text,
                 QStringLiteral("%1 \"%2\" (a partir do caractere 21) não é um número inteiro")
                     .arg(name, text)};
  }
  if (*value < 0) {
    return Error{ErrorKind::BadNumber, path, line_number, text,
                 QStringLiteral("%1 \"%2\" é negativo").arg(name, text)};
  }
  return *value;
}

// Rows first .. first+count-1 (1-based line numbers); fails naming the count's line when the
// file ends before the last row.
Result<QStringList> rows(const QStringList& lines,
                         const QString& path,
                         qint64 first,
                         int count,
                         int count_line,
                         const QString& count_text) {
  const qint64 last = first + count - 1;
  if (count == 0) return QStringList();
  if (last > lines.size()) {
    return Error{ErrorKind::MissingLine, path, count_line, count_text,
                 QStringLiteral("a contagem \"%1\" pede as linhas %2 a %3, mas o arquivo tem %4 "
                                "linhas")
                     .arg(count_text)
                     .arg(first)
                     .arg(last)
                     .arg(lines.size())};
  }
  return lines.mid(static_cast<qsizetype>(first - 1), count);
}

// The blank line and the heading that follow each block of rows (nodes, elements, constraints,
// loads); the surface rows are the last of the file.
const std::array<QString, 4> kNextHeadings = {
    QStringLiteral("Conectividade dos Elementos:"), QStringLiteral("Vinculação dos Nós:"),
    QStringLiteral("Carregamento Nodal:"), QStringLiteral("Carregamento Distribuído:")};

// A count that disagrees with its rows would take a row of the next block, or the next block's
// heading, as one of its own; the lines after the block tell. `after` is the 1-based number of
// the first line after the block. The end of the file is accepted there (nothing follows to
// be misread); otherwise the line must be empty and, when a heading follows a block, the line
// after it must be that heading (trailing blanks aside).
Status check_block_end(const QStringList& lines,
                       const QString& path,
                       qint64 after,
                       const QString* heading,
                       int count_line,
                       const QString& count_text) {
  const auto mismatch = [&](qint64 line, const QString& found, const QString& wanted) {
    return Error{ErrorKind::CountMismatch, path, line, found,
                 QStringLiteral("esperava %1 depois das linhas da contagem \"%2\" (linha %3), "
                                "mas encontrou \"%4\"; a contagem não confere com as linhas")
                     .arg(wanted, count_text)
                     .arg(count_line)
                     .arg(found)};
  };
  if (after > lines.size()) return Done{};
  const QString& blank = lines[static_cast<qsizetype>(after - 1)];
  if (!blank.trimmed().isEmpty()) {
    return mismatch(after, blank, QStringLiteral("uma linha em branco"));
  }
  if (heading == nullptr || after + 1 > lines.size()) return Done{};
  const QString& found = lines[static_cast<qsizetype>(after)];
  if (found.trimmed() != *heading) {
    return mismatch(after + 1, found, QStringLiteral("o título \"%1\"").arg(*heading));
  }
  return Done{};
}

qsizetype field_count(const QString& row) {
  return row.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

qsizetype length_without_trailing_blanks(const QString& row) {
  qsizetype n = row.size();
  while (n > 0 && row[n - 1].isSpace()) --n;
  return n;
}

// Whether the last of `rows`, the file's last line with no line end after it, may have been
// cut short: compared with the other rows of its block (see read_model_data).
bool looks_cut(const QStringList& rows) {
  const QString& last = rows.last();
  const qsizetype fields = field_count(last);
  const qsizetype length = length_without_trailing_blanks(last);
  bool alike = false;        // another row with as many fields
  bool alike_longer = true;  // and every such row longer
  bool all_more = true;      // every other row with more fields
  for (qsizetype i = 0; i + 1 < rows.size(); ++i) {
    const qsizetype f = field_count(rows[i]);
    if (f == fields) {
      alike = true;
      if (length_without_trailing_blanks(rows[i]) <= length) alike_longer = false;
    }
    if (f <= fields) all_more = false;
  }
  if (rows.size() < 2) return false;
  return alike ? alike_longer : all_more;
}

}  // namespace

Result<ModelDataFile> read_model_data(const QStringList& lines,
                                      const QString& path,
                                      ModelPart part,
                                      bool last_line_ended) {
  if (lines.size() < 7) {
    return Error{ErrorKind::MissingLine, path, lines.size() + 1, QString(),
                 QStringLiteral("linha ausente: o arquivo tem %1 linhas, e as contagens estão "
                                "nas linhas 3 a 7")
                     .arg(lines.size())};
  }
  std::array<int, 5> c{};
  for (int line = 3; line <= 7; ++line) {
    Result<int> value = read_count(lines, path, line);
    if (!value) return value.error();
    c[static_cast<std::size_t>(line - 3)] = value.value();
  }
  ModelDataFile model;
  model.path = path;
  model.counts = {c[0], c[1], c[2], c[3], c[4]};
  const auto text = [&](int line) { return lines[line - 1].mid(20); };
  const qint64 nn = c[0];
  const qint64 ne = c[1];
  const qint64 nd = c[2];
  const qint64 nf = c[3];
  struct Section {
    QStringList* target;
    qint64 first;
    int count;
    int count_line;
  };
  std::array<Section, 5> sections = {{{&model.node_rows, 12, c[0], 3},
                                      {&model.element_rows, nn + 16, c[1], 4},
                                      {&model.constraint_rows, nn + ne + 20, c[2], 5},
                                      {&model.load_rows, nn + ne + nd + 24, c[3], 6},
                                      {&model.surface_rows, nn + ne + nd + nf + 28, c[4], 7}}};
  const std::size_t used = part == ModelPart::Mef ? 5 : 4;
  for (std::size_t s = 0; s < used; ++s) {
    const Section& section = sections[s];
    Result<QStringList> r = rows(lines, path, section.first, section.count, section.count_line,
                                 text(section.count_line));
    if (!r) return r.error();
    *section.target = std::move(r).value();
    const qint64 last = section.first + section.count - 1;
    if (!last_line_ended && section.count > 0 && last == lines.size() &&
        looks_cut(*section.target)) {
      const QString& row = section.target->last();
      return Error{ErrorKind::CutRow, path, last, row,
                   QStringLiteral("a última linha, \"%1\", não termina com uma quebra de linha e é "
                                  "mais curta (ou tem menos campos) que as outras linhas do seu "
                                  "bloco: o arquivo parece cortado no meio dela (se a linha "
                                  "estiver completa, termine-a com uma quebra de linha)")
                       .arg(row)};
    }
    const QString* heading = s < kNextHeadings.size() ? &kNextHeadings[s] : nullptr;
    if (Status end = check_block_end(lines, path, section.first + section.count, heading,
                                     section.count_line, text(section.count_line));
        !end) {
      return end.error();
    }
  }
  return model;
}

Result<ModelDataFile> read_model_data_file(const QString& path, ModelPart part) {
  bool last_line_ended = true;
  Result<QStringList> lines = read_text_lines(path, &last_line_ended);
  if (!lines) return lines.error();
  try {
    return read_model_data(lines.value(), path, part, last_line_ended);
  } catch (const std::bad_alloc&) {
    return Error{ErrorKind::FileOpen, path, 0, QString(),
                 QStringLiteral("o arquivo é grande demais para a memória disponível")};
  }
}

}  // namespace veldra::core
