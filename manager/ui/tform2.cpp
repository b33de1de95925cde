/*
 * Runs the processor set-up window, in which every handler passes the user's action to
 * core::SetUpState and then calls showState, which redraws every control from that state.
 * RadioGroup1 and the MEF and MEC buttons load files into RichEdit1 through the core's read and
 * write functions, and closing one asks whether to save first. Button1Click prepares and writes
 * the processor input, disables this window and the launcher, and runs the processor under a busy
 * cursor. After a finished run it hides this window and gives the launcher back above the other
 * windows. The launcher calls open to show the window, and FormActivate refreshes the folders and
 * re-sends the choices of groups 2 to 4 on each later activation.
 */
#include "manager/ui/tform2.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>

#include "manager/core/input_files.h"
#include "manager/core/library_files.h"
#include "manager/core/processor_run.h"
#include "manager/platform/window_stacking.h"
#include "manager/ui/appearance.h"

namespace veldra::ui {

namespace {

// The texts the window shows through the services' confirm and showMessage.
const QString kSaveQuestion = QStringLiteral("Deseja salvar as modificações efetuadas no arquivo?");
const QString kCloseFirst = QStringLiteral(
    "Você deve primeiramente fechar o arquivo de biblioteca ou de dados que está aberto.");
const QString kStartFailed = QStringLiteral("Erro ao iniciar o programa de processamento!");
const QString kFinished = QStringLiteral("Processamento Terminado...");

// A group of exclusive choices whose items share the group's height evenly, with the item's
// index as its id; no item is chosen until one is clicked or checked.
QGroupBox* makeRadioGroup(QWidget* parent,
                          const QString& name,
                          const QString& caption,
                          const QStringList& items,
                          const QRect& place,
                          QButtonGroup** buttons) {
  auto* group = new QGroupBox(caption, parent);
  group->setObjectName(name);
  group->setGeometry(place);
  *buttons = new QButtonGroup(group);
  const int top = 16;
  // Integer division gives each item the same height, and the remainder stays unused at the
  // bottom; for example, a 137-pixel group with four items gets (137 - 16 - 4) / 4 = 29 pixels
  // each.
  const int step = (place.height() - top - 4) / static_cast<int>(items.size());
  for (int i = 0; i < items.size(); ++i) {
    auto* item = new QRadioButton(items[i], group);
    item->setGeometry(8, top + i * step, place.width() - 16, step);
    (*buttons)->addButton(item, i);
  }
  return group;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(place);
  return button;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& text, QRect place) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setGeometry(place);
  return edit;
}

// An edit of GroupBox1 with its label just above it.
QLineEdit* makeLabelledEdit(
    QGroupBox* group, int number, const QString& label, const QString& text, int top) {
  auto* caption = new QLabel(label, group);
  caption->setObjectName(QStringLiteral("Label%1").arg(number));
  caption->setGeometry(8, top - 16, 129, 16);
  return makeEdit(group, QStringLiteral("Edit%1").arg(number), text, QRect(8, top, 121, 21));
}

// Shows a group's choice: the item of that index, or none.
void showChoice(QButtonGroup* buttons, int item) {
  // button() returns null for any id the group lacks, such as -1, so an index out of range clears
  // the choice instead.
  if (QAbstractButton* chosen = buttons->button(item)) {
    chosen->setChecked(true);
    return;
  }
  QAbstractButton* checked = buttons->checkedButton();
  if (checked == nullptr) return;
  // An exclusive group does not let its checked button be unchecked, so exclusivity is turned off
  // just long enough to clear it.
  buttons->setExclusive(false);
  checked->setChecked(false);
  buttons->setExclusive(true);
}

}  // namespace

// The flags keep the title, system menu, minimize and close buttons but give no maximize button,
// which suits the fixed size set below.
TForm2::TForm2(QWidget* launcher, Services services, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      launcher_(launcher),
      services_(std::move(services)),
      startDirectory_(startFolderOf(services_)),
      folders_(core::folders_of(startDirectory_)) {
  setObjectName(QStringLiteral("Form2"));
  setFont(windowFont());
  setWindowTitle(QStringLiteral("VELDRA - Processador - v1.0"));
  setFixedSize(1016, 704);
  move(0, 0);
  createControls();
  // The controls show the state's initial values before open is ever called.
  showState();
}

void TForm2::createControls() {
  radioGroup1_ =
      makeRadioGroup(this, QStringLiteral("RadioGroup1"), QStringLiteral("Biblioteca de Arquivos"),
                     core::library_items(), QRect(8, 0, 145, 265), &items1_);
  button2_ = makeButton(this, QStringLiteral("Button2"), QStringLiteral("Salvar"),
                        QRect(16, 235, 129, 25));
  button1_ = makeButton(this, QStringLiteral("Button1"), QStringLiteral("Executar Processador"),
                        QRect(8, 272, 145, 25));
  radioGroup2_ =
      makeRadioGroup(this, QStringLiteral("RadioGroup2"), QStringLiteral("Tipo de Análise"),
                     core::analysis_items(), QRect(8, 304, 145, 137), &items2_);
  radioGroup3_ =
      makeRadioGroup(this, QStringLiteral("RadioGroup3"), QStringLiteral("Grau de Aproximação"),
                     core::degree_items(), QRect(8, 448, 145, 81), &items3_);
  radioGroup4_ = makeRadioGroup(this, QStringLiteral("RadioGroup4"), QStringLiteral("Acoplamento"),
                                core::coupling_items(), QRect(8, 536, 145, 137), &items4_);

  // The general data edits start with the default texts of a default-built ProcessorOptions.
  const core::ProcessorOptions defaults;
  groupBox1_ = new QGroupBox(QStringLiteral("Dados Gerais"), this);
  groupBox1_->setObjectName(QStringLiteral("GroupBox1"));
  groupBox1_->setGeometry(160, 304, 145, 185);
  edit1_ = makeLabelledEdit(groupBox1_, 1, QStringLiteral("Número de Incrementos"),
                            defaults.increments, 32);
  edit2_ = makeLabelledEdit(groupBox1_, 2, QStringLiteral("Máximo de Iterações"),
                            defaults.iterations, 72);
  edit3_ = makeLabelledEdit(groupBox1_, 3, QStringLiteral("Tolerância em Força"),
                            defaults.force_tolerance, 112);
  edit4_ = makeLabelledEdit(groupBox1_, 4, QStringLiteral("Tolerância em Desloc."),
                            defaults.displacement_tolerance, 152);

  // The button caption and the edit text stay empty here, because showState fills them from the
  // state; the edit is read-only and disabled, so only a load or close changes it.
  const auto makeModelGroup = [this](const QString& name, const QString& caption, int top,
                                     const QString& button, const QString& edit) {
    auto* group = new QGroupBox(caption, this);
    group->setObjectName(name);
    group->setGeometry(160, top, 857, 49);
    ModelGroup model{makeButton(group, button, QString(), QRect(8, 16, 75, 25)),
                     makeEdit(group, edit, QString(), QRect(88, 16, 761, 21))};
    model.edit->setReadOnly(true);
    model.edit->setEnabled(false);
    return std::pair{group, model};
  };
  std::tie(groupBox2_, mef_) =
      makeModelGroup(QStringLiteral("GroupBox2"), QStringLiteral("Arquivo de Dados - MEF"), 0,
                     QStringLiteral("Button3"), QStringLiteral("Edit5"));
  std::tie(groupBox3_, mec_) =
      makeModelGroup(QStringLiteral("GroupBox3"), QStringLiteral("Arquivo de Dados - MEC"), 56,
                     QStringLiteral("Button4"), QStringLiteral("Edit6"));

  richEdit1_ = new QPlainTextEdit(this);
  richEdit1_->setObjectName(QStringLiteral("RichEdit1"));
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(13);
  richEdit1_->setFont(font);
  richEdit1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  richEdit1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  // idClicked fires on clicks only, not on the setChecked calls in showChoice, so redrawing the
  // state never re-enters these handlers.
  connect(items1_, &QButtonGroup::idClicked, this, &TForm2::RadioGroup1Click);
  connect(items2_, &QButtonGroup::idClicked, this, &TForm2::RadioGroup2Click);
  connect(items3_, &QButtonGroup::idClicked, this, &TForm2::RadioGroup3Click);
  connect(items4_, &QButtonGroup::idClicked, this, &TForm2::RadioGroup4Click);
  connect(button1_, &QPushButton::clicked, this, &TForm2::Button1Click);
  connect(button2_, &QPushButton::clicked, this, &TForm2::Button2Click);
  connect(mef_.button, &QPushButton::clicked, this, &TForm2::Button3Click);
  connect(mec_.button, &QPushButton::clicked, this, &TForm2::Button4Click);
}

// Every control's choice, enabled flag, visibility, caption and place comes from state_, so any
// change is shown by calling this after it.
void TForm2::showState() {
  using Editor = core::SetUpState::Editor;
  using core::ModelPart;
  showChoice(items1_, state_.library_item());
  showChoice(items2_, state_.choices().analysis);
  showChoice(items3_, state_.choices().degree);
  showChoice(items4_, state_.choices().coupling);
  button1_->setEnabled(state_.run_enabled());
  button2_->setEnabled(state_.save_enabled());
  radioGroup1_->setEnabled(state_.library_choice_enabled());
  for (QWidget* control :
       {radioGroup2_, radioGroup3_, radioGroup4_, groupBox1_, groupBox2_, groupBox3_})
    control->setEnabled(state_.option_controls_enabled());
  groupBox1_->setVisible(state_.general_data_shown());
  groupBox3_->setVisible(state_.mec_group_shown());
  for (const auto& [group, part] :
       {std::pair{&mef_, ModelPart::Mef}, std::pair{&mec_, ModelPart::Mec}}) {
    group->button->setText(state_.load_caption(part));
    group->edit->setText(state_.shown_name(part));
  }
  // The editor's place depends on the state, so it moves and resizes as files open and close.
  richEdit1_->setGeometry(state_.editor_place());
  // A closed editor holds no text: closing a file must not leave it to be saved over another.
  if (state_.editor() == Editor::Closed) richEdit1_->clear();
  richEdit1_->setVisible(state_.editor() != Editor::Closed);
}

void TForm2::open() {
  show();
  raise();
  activateWindow();
  // FormActivate runs before the option controls are enabled, so the folders and choices are fresh
  // when the groups become usable.
  FormActivate();
  state_.set_option_controls_enabled(true);
  showState();
}

void TForm2::FormActivate() {
  folders_ = core::folders_of(startDirectory_);
  // These calls re-send the choices already shown in groups 2 to 4; RadioGroup1 is not re-sent, so
  // an open library file is not reloaded.
  RadioGroup2Click();
  RadioGroup3Click();
  RadioGroup4Click();
}

void TForm2::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // ActivationChange arrives on both gaining and losing focus; isActiveWindow keeps only the gain,
  // and the other tests skip it while the window is disabled or the processor runs.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && isEnabled() &&
      !state_.processor_running())
    FormActivate();
}

void TForm2::closeEvent(QCloseEvent* event) {
  // Both windows are disabled while the processor runs; a close request then waits for its end.
  if (state_.processor_running()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm2::FormClose() {
  // false leaves the launcher in the normal band; only the end of a finished run passes true.
  giveLauncherBack(false);
}

void TForm2::RadioGroup1Click() {
  // The state picks the file path from the item and the folders, and it learns whether the file
  // could be read, so a failed read is not treated as an open file.
  const QString path = state_.choose_library_item(folders_, items1_->checkedId());
  state_.library_file_loaded(loadIntoEditor(path));
  showState();
}

void TForm2::RadioGroup2Click() {
  state_.choose_analysis(items2_->checkedId());
  showState();
}

void TForm2::RadioGroup3Click() {
  state_.choose_degree(items3_->checkedId());
  showState();
}

void TForm2::RadioGroup4Click() {
  state_.choose_coupling(items4_->checkedId());
  showState();
}

void TForm2::Button2Click() {
  // If the user declines, the file closes without saving; if the user accepts and the save fails,
  // the method returns and the file stays open with its edits.
  if (services_.confirm(this, kSaveQuestion) && !saveEditorTo(state_.library_path())) return;
  state_.library_file_closed();
  showState();
}

void TForm2::Button3Click() {
  modelButtonClick(core::ModelPart::Mef);
}

void TForm2::Button4Click() {
  modelButtonClick(core::ModelPart::Mec);
}

void TForm2::modelButtonClick(core::ModelPart part) {
  using Action = core::SetUpState::LoadAction;
  // The state decides whether the button closes the shown file, refuses because a library file is
  // open, or asks for a new file.
  switch (state_.load_action(part)) {
    case Action::Close:
      // A failed save keeps the file shown, so that the user's changes are not lost.
      if (services_.confirm(this, kSaveQuestion) && !saveEditorTo(state_.model_path(part))) return;
      state_.model_file_closed(part);
      break;
    case Action::Refused:
      services_.showMessage(this, kCloseFirst);
      return;
    case Action::Choose: {
      const QString title = part == core::ModelPart::Mef ? QStringLiteral("Arquivo de Dados - MEF")
                                                         : QStringLiteral("Arquivo de Dados - MEC");
      const QString chosen =
          services_.openFileName(this, title, state_.dialog_folder(part, folders_), QString());
      // A file that cannot be read is treated as a cancelled choice: the edit never names a file
      // the window could not show.
      if (chosen.isEmpty() || !loadIntoEditor(chosen))
        state_.model_file_not_chosen(part);
      else
        state_.model_file_loaded(part, chosen, folders_);
      break;
    }
  }
  showState();
}

void TForm2::Button1Click() {
  // The run is marked as started before any check, so the controls reflect it; every early return
  // goes through runStopped to undo this.
  state_.run_started();
  showState();
  // The input is built from the MEF path, the MEC path the state gives for a run, the radio
  // choices and the edit texts, with the user's number format.
  core::Result<core::ProcessorInput> input = core::prepare_processor_input(
      folders_, state_.model_path(core::ModelPart::Mef), state_.run_mec_path(), currentOptions(),
      core::NumberFormat::user());
  if (!input) {
    services_.showMessage(this, input.error().text());
    runStopped();
    return;
  }
  if (core::Status written = core::write_processor_input(input.value()); !written) {
    services_.showMessage(this, written.error().text());
    runStopped();
    return;
  }
  // Both windows are disabled and processor_running is set before the blocking run, so neither a
  // close request nor an activation acts during it.
  setEnabled(false);
  launcher_->setEnabled(false);
  state_.set_processor_running(true);
  platform::ProgramResult result;
  {
    // The busy cursor lasts only as long as the processor call, because the scope ends as soon as
    // it returns.
    const BusyCursor busy;
    result = core::run_processor(folders_, input.value().general_data_file, services_.runProgram);
  }
  state_.set_processor_running(false);
  using Outcome = platform::ProgramResult::Outcome;
  if (result.outcome == Outcome::Abandoned) return;
  setEnabled(true);
  // A processor that never started gets a message that includes the processor's path, and the
  // window returns to the user's set-up.
  if (result.outcome == Outcome::NotStarted) {
    services_.showMessage(this, core::start_failure_text(kStartFailed, folders_.processor()));
    runStopped();
    return;
  }
  services_.showMessage(this, kFinished);
  // After a finished run this window hides, and the launcher is enabled and raised above the other
  // windows.
  hide();
  giveLauncherBack(true);
}

bool TForm2::loadIntoEditor(const QString& path) {
  // On a read failure the message is shown and the editor keeps its earlier text.
  core::Result<QString> text = core::read_editor_text(path);
  if (!text) {
    services_.showMessage(this, text.error().text());
    return false;
  }
  // The whole text is replaced.
  richEdit1_->setPlainText(text.value());
  return true;
}

bool TForm2::saveEditorTo(const QString& path) {
  // The editor's whole plain text goes to the path, and a failure is reported here so that callers
  // only have to stop.
  if (core::Status written = core::write_editor_text(path, richEdit1_->toPlainText()); !written) {
    services_.showMessage(this, written.error().text());
    return false;
  }
  return true;
}

// A run that stopped before the processor ran leaves the window as the user had it, so that
// the fault can be corrected and the run started again.
void TForm2::runStopped() {
  state_.run_stopped();
  showState();
}

void TForm2::giveLauncherBack(bool topmost) {
  // The launcher is enabled before it is raised, so it can take the activation.
  launcher_->setEnabled(true);
  platform::bringToFront(launcher_, topmost);
}

core::ProcessorOptions TForm2::currentOptions() const {
  // The radio choices come from the state; the four edit texts are copied into the options as they
  // are.
  core::ProcessorOptions options = state_.choices();
  options.increments = edit1_->text();
  options.iterations = edit2_->text();
  options.force_tolerance = edit3_->text();
  options.displacement_tolerance = edit4_->text();
  return options;
}

}  // namespace veldra::ui
