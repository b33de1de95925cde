#include "manager/ui/tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <utility>

#include "manager/core/export_watch.h"
#include "manager/core/launcher_files.h"
#include "manager/core/library_files.h"
#include "manager/core/number_format.h"
#include "manager/core/processor_run.h"
#include "manager/platform/window_stacking.h"
#include "manager/ui/appearance.h"
#include "manager/ui/launcher_picture.h"

namespace veldra::ui {
namespace {

const QString kCaption = QStringLiteral("VELDRA - Gerenciador de Programas - v1.0");
constexpr int kTallerBy = 88;
constexpr QRect kRichEdit1Place(8, 8, 409, 153);
constexpr QRect kWebBrowser1Place(11, 11, 404, 148);
constexpr QRect kPanel2Place(8, 8, 409, 153);

QPushButton* makeButton(
    QWidget* parent, const char* name, const QString& caption, const QString& hint, QRect place) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // The hint is carried but not shown: only RichEdit1 has a tooltip.
  button->setAccessibleDescription(hint);
  button->setGeometry(place);
  button->setIconSize(QSize(32, 32));
  return button;
}

}  // namespace

TForm1::TForm1(Services services, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      startDirectory_(startFolderOf(services_)) {
  setObjectName(QStringLiteral("Form1"));
  setFont(windowFont());
  createControls();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::createControls() {
  setWindowTitle(kCaption);
  setFixedSize(423, 270);

  richEdit1_ = new QPlainTextEdit(this);
  richEdit1_->setObjectName(QStringLiteral("RichEdit1"));
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  courier.setPixelSize(13);
  richEdit1_->setFont(courier);
  richEdit1_->setLineWrapMode(QPlainTextEdit::NoWrap);
  richEdit1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setToolTip(QStringLiteral("Click com o botão direito para salvar o arquivo"));
  // The right button saves; it opens no menu.
  richEdit1_->setContextMenuPolicy(Qt::NoContextMenu);
  richEdit1_->setGeometry(kRichEdit1Place);
  richEdit1_->viewport()->installEventFilter(this);

  webBrowser1_ = new QTextBrowser(this);
  webBrowser1_->setObjectName(QStringLiteral("WebBrowser1"));
  webBrowser1_->setOpenExternalLinks(true);
  webBrowser1_->setGeometry(kWebBrowser1Place);

  panel2_ = new QFrame(this);
  panel2_->setObjectName(QStringLiteral("Panel2"));
  panel2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel2_->setAutoFillBackground(true);
  QPalette white = panel2_->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel2_->setPalette(white);
  panel2_->setGeometry(kPanel2Place);
  image1_ = new QLabel(panel2_);
  image1_->setObjectName(QStringLiteral("Image1"));
  image1_->setGeometry(9, 4, 392, 145);
  image1_->setAlignment(Qt::AlignCenter);
  image1_->setPixmap(launcherPicture(QSize(380, 140)));

  bitBtn1_ = makeButton(this, "BitBtn1", QStringLiteral("Pré-Processador"),
                        QStringLiteral("Pré-Processador de dados"), QRect(8, 168, 137, 81));
  bitBtn2_ = makeButton(this, "BitBtn2", QStringLiteral("Processador"),
                        QStringLiteral("Processador"), QRect(144, 168, 137, 81));
  bitBtn3_ =
      makeButton(this, "BitBtn3", QStringLiteral("Pós-Processador"),
                 QStringLiteral("Dados | Pós-Processador de resultados"), QRect(280, 168, 137, 81));
  bitBtn1_->setIcon(stageIcon(1));
  bitBtn2_->setIcon(stageIcon(2));
  bitBtn3_->setIcon(stageIcon(3));
  connect(bitBtn1_, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(bitBtn2_, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(bitBtn3_, &QPushButton::clicked, this, &TForm1::BitBtn3Click);

  statusBar1_ = new QStatusBar(this);
  statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
  statusBar1_->setSizeGripEnabled(false);
  statusBar1_->setGeometry(0, 251, 423, 19);

  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(firstPollMs_);
  connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::FormCreate() {
  folders_ = core::folders_of(startDirectory_);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect place(QPoint(), size());
    place.moveCenter(screen->availableGeometry().center());
    move(place.topLeft());
  }
  setTopmost(true);
  // A start folder without its own page shows the program's (beside it, or installed), else
  // the copy built into the program.
  const QString page = core::launcher_page(folders_, services_.programData);
  webBrowser1_->setSource(page.isEmpty()
                              ? QUrl(QStringLiteral("qrc:/launcher/programas auxiliares/index.htm"))
                              : QUrl::fromLocalFile(page));
  panel2_->raise();
}

void TForm1::setProcessorWindow(QWidget* window, std::function<void()> open) {
  processorWindow_ = window;
  openProcessorWindow_ = std::move(open);
}

void TForm1::setExportPollIntervals(int firstMs, int laterMs) {
  firstPollMs_ = firstMs;
  laterPollMs_ = laterMs;
}

bool TForm1::isTopmost() const {
  return platform::isTopmost(this);
}

void TForm1::setTopmost(bool topmost) {
  platform::setTopmost(this, topmost);
}

void TForm1::bringToFront() {
  platform::bringToFront(this);
}

void TForm1::showStatus(const QString& text) {
  if (text.isEmpty())
    statusBar1_->clearMessage();
  else
    statusBar1_->showMessage(text);
}

void TForm1::setButtonsShown(bool shown) {
  for (QPushButton* button : {bitBtn1_, bitBtn2_, bitBtn3_}) button->setVisible(shown);
}

void TForm1::setOverlappingTall(bool tall) {
  const int extra = tall ? kTallerBy : 0;
  richEdit1_->setGeometry(kRichEdit1Place.adjusted(0, 0, 0, extra));
  webBrowser1_->setGeometry(kWebBrowser1Place.adjusted(0, 0, 0, extra));
  panel2_->setGeometry(kPanel2Place.adjusted(0, 0, 0, extra));
}

void TForm1::showStartLayout() {
  bitBtn1_->setEnabled(true);
  setButtonsShown(true);
  setOverlappingTall(false);
  webBrowser1_->lower();
  richEdit1_->raise();
  panel2_->raise();
  bitBtn1_->setFocus();
}

// The shortcut "path.txt" gives, after a disk search when it asks for one; nothing when a file
// operation failed (the message was shown).
std::optional<QString> TForm1::readShortcutPath() {
  // Every folder is shown in the status bar; painting it at once for each of a whole disk's
  // folders would cost more than the search itself, so it is painted at most every 40 ms.
  QElapsedTimer painted;
  const core::Result<QString> shortcut = core::pre_processor_shortcut(
      folders_, services_.searchRoot, [this, &painted](const QString& folder) {
        showStatus(QStringLiteral("Pesquisando em: ") + folder);
        if (!painted.isValid() || painted.elapsed() >= 40) {
          statusBar1_->repaint();
          painted.start();
        }
        return true;
      });
  if (!shortcut) {
    showStatus(QString());
    services_.showMessage(this, shortcut.error().text());
    return std::nullopt;
  }
  return shortcut.value();
}

void TForm1::BitBtn1Click() {
  core::remove_export_files(folders_);
  services_.showMessage(
      this, QStringLiteral("Módulo de Pré-Processamento\n\nSelecione como diretório de trabalho no "
                           "ANSYS® o seguinte caminho:\n\n") +
                folders_.auxiliary_files);
  if (const core::Status written = core::write_pathdir_txt(folders_); !written) {
    services_.showMessage(this, written.error().text());
    return;
  }
  services_.openWithShell(folders_.pathdir_txt());

  setButtonsShown(false);
  setOverlappingTall(true);
  const std::optional<QString> shortcut = readShortcutPath();
  showStatus(QString());
  if (shortcut && !shortcut->isEmpty()) {
    services_.openWithShell(*shortcut);
    webBrowser1_->raise();
    bitBtn1_->setEnabled(false);
    exportWatch_.reset();
    timer1_->setInterval(firstPollMs_);
    timer1_->start();
    showStatus(QStringLiteral("Aguardando arquivo gerado pelo programa ANSYS®..."));
    return;
  }
  if (shortcut)
    services_.showMessage(
        this, QStringLiteral("O programa ANSYS ® não foi encontrado em seu computador"));
  setButtonsShown(true);
  setOverlappingTall(false);
  bitBtn1_->setFocus();
}

void TForm1::BitBtn2Click() {
  setTopmost(false);
  setEnabled(false);
  if (openProcessorWindow_) {
    openProcessorWindow_();
  } else {
    // A program built without the set-up window gives the launcher straight back.
    setEnabled(true);
  }
}

void TForm1::BitBtn3Click() {
  bitBtn1_->setEnabled(true);
  bitBtn1_->setFocus();
  setTopmost(false);
  showMinimized();
  setEnabled(false);
  if (processorWindow_) processorWindow_->setEnabled(false);
  platform::ProgramResult result;
  {
    const BusyCursor busy;
    result = services_.runProgram(folders_.post_processor(), startDirectory_);
  }
  if (result.outcome == platform::ProgramResult::Outcome::Abandoned) return;
  if (processorWindow_) processorWindow_->setEnabled(true);
  setEnabled(true);
  showNormal();
  bringToFront();
  if (!result.started())
    services_.showMessage(
        this,
        core::start_failure_text(QStringLiteral("Erro ao iniciar o programa de pós-processamento!"),
                                 folders_.post_processor()));
}

void TForm1::Timer1Timer() {
  timer1_->setInterval(laterPollMs_);
  core::ExportPoll poll = exportWatch_.poll(folders_.export_file(), core::NumberFormat::user());
  using Action = core::ExportPoll::Action;
  if (poll.action == Action::Absent) return;
  bringToFront();
  switch (poll.action) {
    case Action::Absent:
    case Action::Waiting:
      return;
    case Action::Invalid:
      exportFailed(poll.error.message);
      return;
    case Action::Report:
      timer1_->stop();
      services_.showMessage(this, poll.error.text());
      timer1_->start(laterPollMs_);
      return;
    case Action::Converted:
      break;
  }
  richEdit1_->setPlainText(poll.model.join(QLatin1Char('\n')));
  richEdit1_->moveCursor(QTextCursor::Start);
  bitBtn1_->setEnabled(true);
  timer1_->stop();
  webBrowser1_->lower();
  richEdit1_->raise();
  showStatus(QString());
  core::remove_export_files(folders_);
}

void TForm1::exportFailed(const QString& message) {
  timer1_->stop();
  services_.showMessage(this, message);
  showStartLayout();
  showStatus(QString());
  core::remove_export_files(folders_);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == richEdit1_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      RichEdit1MouseDown(mouse->buttons(), mouse->modifiers());
    } else if (event->type() == QEvent::MouseButtonRelease) {
      RichEdit1MouseUp();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::RichEdit1MouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  pressedButtons_ = buttons;
  pressedModifiers_ = modifiers;
}

void TForm1::RichEdit1MouseUp() {
  if (pressedButtons_ == Qt::MouseButtons(Qt::RightButton) &&
      pressedModifiers_ == Qt::KeyboardModifiers(Qt::NoModifier))
    saveConvertedData();
}

void TForm1::saveConvertedData() {
  const QString chosen =
      services_.saveFileName(this, folders_.auxiliary_files, QStringLiteral("Arquivo .txt|*.txt"));
  if (chosen.isEmpty()) return;
  const core::SaveDestination target = core::converted_data_destination(chosen);
  // Not saved, or saving failed: the converted data stay in front, so the user can save again.
  if (target.exists &&
      !services_.confirm(this,
                         QStringLiteral("Este arquivo já existe.\nDeseja salvar mesmo assim?"))) {
    services_.showMessage(this, QStringLiteral("O arquivo não foi gravado."));
    return;
  }
  if (const core::Status written = core::write_editor_text(target.path, richEdit1_->toPlainText());
      !written) {
    services_.showMessage(this, written.error().text());
    return;
  }
  services_.showMessage(this, QStringLiteral("O arquivo foi gravado com sucesso."));
  setButtonsShown(true);
  setOverlappingTall(false);
  bitBtn1_->setFocus();
  panel2_->raise();
}

}  // namespace veldra::ui
