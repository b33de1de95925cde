#include "tools/veldra/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

namespace veldra::tools {

namespace {

// Lower case without accents.
QString plain(const QString& text) {
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
    if (c.category() != QChar::Mark_NonSpacing) out += c.toLower();
  }
  return out;
}

int item_index(const QStringList& items, const QStringList& aliases, const QString& text) {
  const QString wanted = plain(text.trimmed());
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (plain(items[i]) == wanted) return static_cast<int>(i);
    if (i < aliases.size() && !aliases[i].isEmpty() && aliases[i] == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

[[noreturn]] void usage_error(const QString& message) {
  throw UsageError(message.toStdString());
}

int choice(int index, const QString& option, const QString& text) {
  if (index < 0) usage_error(QStringLiteral("--%1: unknown choice \"%2\"").arg(option, text));
  return index;
}

// One row of a command's option table: its names, the name of its value (empty for a switch)
// and the line the help shows.
struct OptionRow {
  QStringList names;
  QString value_name;
  QString description;
};

const QList<OptionRow>& convert_options() {
  static const QList<OptionRow> rows = {
      {{QStringLiteral("o"), QStringLiteral("output")},
       QStringLiteral("MODEL"),
       QStringLiteral("the model data file (default: standard output)")},
      {{QStringLiteral("force")}, QString(), QStringLiteral("replace an existing MODEL")},
      {{QStringLiteral("decimal-separator")},
       QStringLiteral("SEP"),
       QStringLiteral("the decimal separator of reals")},
  };
  return rows;
}

const QList<OptionRow>& prepare_options() {
  static const QList<OptionRow> rows = {
      {{QStringLiteral("mef")},
       QStringLiteral("FILE"),
       QStringLiteral("the MEF model data file (required)")},
      {{QStringLiteral("mec")},
       QStringLiteral("FILE"),
       QStringLiteral("the MEC model data file (boundary element couplings)")},
      {{QStringLiteral("start-folder")},
       QStringLiteral("DIR"),
       QStringLiteral("the start folder (default: the current directory)")},
      {{QStringLiteral("analysis")},
       QStringLiteral("A"),
       QStringLiteral("Elástica (default), Elasto-Plástica, Visco-Elástica, "
                      "Elasto-Visco-Plástica")},
      {{QStringLiteral("degree")},
       QStringLiteral("D"),
       QStringLiteral("Quadrática or 2, Cúbica or 3 (default)")},
      {{QStringLiteral("coupling")},
       QStringLiteral("C"),
       QStringLiteral("MEF (default), MEC-Kelvin, MEC-Boussinesq/Cerruti, MEC-Mindlin (or "
                      "kelvin, boussinesq-cerruti, mindlin); accents and case do not matter")},
      {{QStringLiteral("increments")},
       QStringLiteral("N"),
       QStringLiteral("Número de Incrementos (default 20)")},
      {{QStringLiteral("iterations")},
       QStringLiteral("N"),
       QStringLiteral("Máximo de Iterações (default 200)")},
      {{QStringLiteral("force-tolerance")},
       QStringLiteral("X"),
       QStringLiteral("Tolerância em Força (default 1.e-5)")},
      {{QStringLiteral("displacement-tolerance")},
       QStringLiteral("X"),
       QStringLiteral("Tolerância em Desloc. (default 1.e-5)")},
      {{QStringLiteral("decimal-separator")},
       QStringLiteral("SEP"),
       QStringLiteral("the decimal separator of reals")},
      {{QStringLiteral("run")},
       QString(),
       QStringLiteral("start the processor, await it, delete the general data file")},
  };
  return rows;
}

// A parser holding a command's option table and -h/--help; `operands` names the positional
// arguments in the help.
void fill_parser(QCommandLineParser& parser,
                 const QList<OptionRow>& rows,
                 const QString& operands = QString(),
                 const QString& operands_text = QString()) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const OptionRow& row : rows) {
    parser.addOption(QCommandLineOption(row.names, row.description, row.value_name));
  }
  parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                      QStringLiteral("show this help")));
  if (!operands.isEmpty()) parser.addPositionalArgument(operands, operands_text);
}

// Parses the arguments after the command; false when help was asked for.
bool parse_command(QCommandLineParser& parser, const QString& command, QStringList arguments) {
  arguments.prepend(QStringLiteral("veldra"));
  if (!parser.parse(arguments)) usage_error(command + QStringLiteral(": ") + parser.errorText());
  return !parser.isSet(QStringLiteral("help"));
}

std::optional<QString> optional_value(const QCommandLineParser& parser, const QString& name) {
  if (!parser.isSet(name)) return std::nullopt;
  return parser.value(name);
}

void parse_convert(const QStringList& arguments, CommandLine& line) {
  QCommandLineParser parser;
  fill_parser(parser, convert_options(), QStringLiteral("EXPORT"), QString());
  if (!parse_command(parser, QStringLiteral("convert"), arguments)) {
    line.command = Command::Help;
    line.help_topic = QStringLiteral("convert");
    return;
  }
  const QStringList operands = parser.positionalArguments();
  if (operands.size() != 1) usage_error(QStringLiteral("convert needs exactly one EXPORT file"));
  line.export_file = operands.first();
  line.output = optional_value(parser, QStringLiteral("output"));
  line.force = parser.isSet(QStringLiteral("force"));
  line.decimal_separator = optional_value(parser, QStringLiteral("decimal-separator"));
}

void parse_prepare(const QStringList& arguments, CommandLine& line) {
  QCommandLineParser parser;
  fill_parser(parser, prepare_options());
  if (!parse_command(parser, QStringLiteral("prepare"), arguments)) {
    line.command = Command::Help;
    line.help_topic = QStringLiteral("prepare");
    return;
  }
  if (!parser.positionalArguments().isEmpty()) {
    usage_error(
        QStringLiteral("prepare: unknown argument %1").arg(parser.positionalArguments().first()));
  }
  const auto value = [&parser](const char* name, QString& target) {
    if (parser.isSet(QLatin1String(name))) target = parser.value(QLatin1String(name));
  };
  core::ProcessorOptions& o = line.options;
  value("start-folder", line.start_folder);
  value("mef", line.mef);
  value("mec", line.mec);
  value("increments", o.increments);
  value("iterations", o.iterations);
  value("force-tolerance", o.force_tolerance);
  value("displacement-tolerance", o.displacement_tolerance);
  const struct {
    const char* name;
    int (*index)(const QString&);
    int* target;
  } choices[] = {{"analysis", analysis_index, &o.analysis},
                 {"degree", degree_index, &o.degree},
                 {"coupling", coupling_index, &o.coupling}};
  for (const auto& c : choices) {
    const QString name = QLatin1String(c.name);
    if (!parser.isSet(name)) continue;
    const QString text = parser.value(name);
    *c.target = choice(c.index(text), name, text);
  }
  line.decimal_separator = optional_value(parser, QStringLiteral("decimal-separator"));
  line.run = parser.isSet(QStringLiteral("run"));
  if (line.mef.isEmpty()) usage_error(QStringLiteral("prepare needs --mef FILE"));
}

// The option table of a command as the help shows it, from the parser itself.
QString options_help(const QList<OptionRow>& rows) {
  QCommandLineParser parser;
  fill_parser(parser, rows);
  QString text = parser.helpText();
  const qsizetype options = text.indexOf(QStringLiteral("Options:"));
  return options < 0 ? text : text.mid(options);
}

}  // namespace

int analysis_index(const QString& text) {
  return item_index(core::analysis_items(), {}, text);
}

int degree_index(const QString& text) {
  const int index = item_index(core::degree_items(), {}, text);
  if (index >= 0) return index;
  // naprox itself: 2 quadratic, 3 cubic.
  if (text.trimmed() == QLatin1String("2")) return 0;
  if (text.trimmed() == QLatin1String("3")) return 1;
  return -1;
}

int coupling_index(const QString& text) {
  return item_index(core::coupling_items(),
                    {QString(), QStringLiteral("kelvin"), QStringLiteral("boussinesq-cerruti"),
                     QStringLiteral("mindlin")},
                    text);
}

CommandLine parse_command_line(const QStringList& arguments) {
  CommandLine line;
  if (arguments.isEmpty()) usage_error(QStringLiteral("no command given"));
  const QString command = arguments.first();
  const QStringList rest = arguments.mid(1);
  if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
      command == QLatin1String("help")) {
    line.command = Command::Help;
    if (!rest.isEmpty()) line.help_topic = rest.first();
    return line;
  }
  if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
    if (!rest.isEmpty()) usage_error(QStringLiteral("--version takes no arguments"));
    line.command = Command::Version;
    return line;
  }
  if (command == QLatin1String("convert")) {
    line.command = Command::Convert;
    parse_convert(rest, line);
  } else if (command == QLatin1String("prepare")) {
    line.command = Command::Prepare;
    parse_prepare(rest, line);
  } else {
    usage_error(QStringLiteral("unknown command %1").arg(command));
  }
  if (line.decimal_separator && line.decimal_separator->isEmpty()) {
    usage_error(QStringLiteral("--decimal-separator needs a character"));
  }
  return line;
}

QString usage_text(const QString& topic) {
  const QString convert =
      QStringLiteral(
          "veldra convert EXPORT [options]\n"
          "  Converts the pre-processor's export (adatafile.adf) into a model data file, the\n"
          "  same bytes the launcher window saves. MODEL follows the save-name rule (one final\n"
          "  \".txt\" removed, \".txt\" appended); an existing MODEL is replaced only with "
          "--force.\n"
          "  MODEL that is the EXPORT itself (however spelled, through a link) is refused. A save\n"
          "  that fails (a full disk) leaves an existing MODEL as it was, with exit status 1.\n"
          "  Without -o the model data file goes to standard output.\n") +
      options_help(convert_options());
  const QString prepare =
      QStringLiteral(
          "veldra prepare --mef FILE [options]\n"
          "  Writes the processor's input files as \"Executar Processador\" does: wd.lis in\n"
          "  DIR/programas auxiliares, the general data file and the list files in\n"
          "  DIR/programas auxiliares/bibliotecas. Everything is checked before the first file is\n"
          "  written, and the files are written as one set: a run that fails leaves every earlier\n"
          "  file as it was, also when a file cannot be replaced (the ones replaced before it are\n"
          "  put back). Without --run the processor is not started and the general data\n"
          "  file is kept; with --run DIR/programas auxiliares/processador.exe is started in its\n"
          "  folder and awaited, then the general data file is deleted; \"Processamento\n"
          "  Terminado...\" is printed when it ends with status 0, and a processor that does not\n"
          "  start, crashes or ends with a non-zero code gives exit status 1.\n") +
      options_help(prepare_options());
  const QString common = QStringLiteral(
      "Reals are read with the decimal separator SEP (default: the user's locale's) and,\n"
      "failing that, with a point.\n"
      "Exit status: 0 done, 1 an input or file error (one line naming file, line and value),\n"
      "2 a wrong command line.\n");
  if (topic == QLatin1String("convert")) return convert + common;
  if (topic == QLatin1String("prepare")) return prepare + common;
  return QStringLiteral(
             "veldra: the VELDRA manager's batch commands\n"
             "veldra --version  prints the version\n"
             "veldra help [convert|prepare]  prints the help of a command\n\n") +
         convert + QLatin1Char('\n') + prepare + QLatin1Char('\n') + common;
}

}  // namespace veldra::tools
