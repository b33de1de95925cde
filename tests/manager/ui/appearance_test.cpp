// The windows as a user reads them: every caption fits its control at the fixed geometry in the
// windows' font, and Qt's own buttons and dialogs speak Portuguese once the translations are
// loaded.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "manager/ui/appearance.h"
#include "manager/ui/services.h"
#include "manager/ui/tform1.h"
#include "manager/ui/tform2.h"

using veldra::ui::TForm1;
using veldra::ui::TForm2;

namespace {

veldra::ui::Services quietServices() {
  veldra::ui::Services services;
  services.showMessage = [](QWidget*, const QString&) {};
  services.confirm = [](QWidget*, const QString&) { return false; };
  services.openFileName = [](QWidget*, const QString&, const QString&, const QString&) {
    return QString();
  };
  services.saveFileName = [](QWidget*, const QString&, const QString&) { return QString(); };
  services.openWithShell = [](const QString&) { return false; };
  services.runProgram = [](const QString&, const QString&) {
    return veldra::platform::ProgramResult{};
  };
  return services;
}

// The width and height a control's caption needs: the size hint for radio buttons and labels
// (text, indicator and the style's margins), the text and the style's margins for a push
// button, the title's extent for a group box.
QSize captionNeeds(QWidget* control) {
  if (auto* box = qobject_cast<QGroupBox*>(control)) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    // The label's place in a box just wide enough, and the title's own metrics.
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    const int textWidth = box->fontMetrics().horizontalAdvance(box->title());
    return QSize(std::max(label.left() + label.width(), label.left() + textWidth) + 2,
                 std::max(label.height(), box->fontMetrics().height()));
  }
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    // A push button's size hint is at least 80 pixels wide whatever its text; what the caption
    // needs is its text (and icon) plus the style's margin and its frame on both sides, as the
    // style adds them to a button's contents.
    const QStyle* style = button->style();
    const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    const QFontMetrics metrics = button->fontMetrics();
    int width = metrics.horizontalAdvance(button->text());
    int height = metrics.height();
    if (!button->icon().isNull()) {
      width += button->iconSize().width() + 4;
      height = std::max(height, button->iconSize().height());
    }
    return QSize(width + margins, height + margins);
  }
  return control->sizeHint();
}

}  // namespace

class AppearanceTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void windowFontIsInstalled();
  void captionsFit_data();
  void captionsFit();
  void standardButtonsInPortuguese();

 private:
  QString previousDirectory_;
  std::unique_ptr<QTemporaryDir> start_;
};

void AppearanceTest::init() {
  previousDirectory_ = QDir::currentPath();
  start_ = std::make_unique<QTemporaryDir>();
  QVERIFY(start_->isValid());
  QVERIFY(QDir(start_->path()).mkpath("programas auxiliares/bibliotecas"));
  QVERIFY(QDir::setCurrent(start_->path()));
}

void AppearanceTest::cleanup() {
  QDir::setCurrent(previousDirectory_);
  start_.reset();
}

// The caption test below holds for the chosen family; a machine without it would measure a
// fallback font instead (the package is in scripts/install-deps.sh).
void AppearanceTest::windowFontIsInstalled() {
  const QFont font = veldra::ui::windowFont();
  QVERIFY2(QFontDatabase::families().contains(font.family()),
           qPrintable(font.family() + " is not installed (package fonts-liberation)"));
  TForm1 launcher(quietServices());
  QCOMPARE(QFontInfo(launcher.font()).family(), font.family());
  QCOMPARE(QFontInfo(launcher.font()).pixelSize(), font.pixelSize());
}

void AppearanceTest::captionsFit_data() {
  QTest::addColumn<QString>("window");
  QTest::addColumn<int>("analysis");  // RadioGroup2's item (1 shows GroupBox1)
  QTest::addColumn<int>("coupling");  // RadioGroup4's item (1 shows GroupBox3)
  QTest::newRow("launcher") << "launcher" << 0 << 0;
  QTest::newRow("set-up, elastic, MEF") << "setup" << 0 << 0;
  QTest::newRow("set-up, plastic, MEC") << "setup" << 3 << 2;
}

void AppearanceTest::captionsFit() {
  QFETCH(QString, window);
  QFETCH(int, analysis);
  QFETCH(int, coupling);
  auto launcher = std::make_unique<TForm1>(quietServices());
  launcher->show();
  std::unique_ptr<TForm2> setUp;
  QWidget* shown = launcher.get();
  if (window == QLatin1String("setup")) {
    setUp = std::make_unique<TForm2>(launcher.get(), quietServices());
    setUp->open();
    const auto items = [&](const char* group) {
      return setUp->findChild<QGroupBox*>(QLatin1String(group))->findChildren<QRadioButton*>();
    };
    items("RadioGroup2").at(analysis)->click();
    items("RadioGroup4").at(coupling)->click();
    shown = setUp.get();
  }
  QVERIFY(QTest::qWaitForWindowExposed(shown));

  int checked = 0;
  for (QWidget* control : shown->findChildren<QWidget*>()) {
    const bool captioned = qobject_cast<QAbstractButton*>(control) ||
                           qobject_cast<QGroupBox*>(control) || qobject_cast<QLabel*>(control);
    if (!captioned || !control->isVisibleTo(shown)) continue;
    QString caption;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) caption = button->text();
    if (auto* box = qobject_cast<QGroupBox*>(control)) caption = box->title();
    if (auto* label = qobject_cast<QLabel*>(control)) caption = label->text();
    if (caption.isEmpty()) continue;
    const QSize needs = captionNeeds(control);
    const QString where = QStringLiteral("%1 \"%2\": needs %3 x %4, has %5 x %6")
                              .arg(control->objectName(), caption)
                              .arg(needs.width())
                              .arg(needs.height())
                              .arg(control->width())
                              .arg(control->height());
    QVERIFY2(needs.width() <= control->width(), qPrintable(where));
    QVERIFY2(needs.height() <= control->height(), qPrintable(where));
    // The caption itself lies inside the window, whatever the control's own extent.
    const QPoint end = control->mapTo(shown, QPoint(needs.width(), needs.height()));
    QVERIFY2(end.x() <= shown->width() && end.y() <= shown->height(), qPrintable(where));
    ++checked;
  }
  // Every captioned control of the layout was measured: the launcher's 3 buttons; on the set-up
  // window 3 buttons, 19 radio items with text and 5 group boxes, then GroupBox1 with its 4
  // labels and GroupBox3 with its button when shown.
  const int setUpControls = 3 + 19 + 5 + (analysis != 0 ? 5 : 0) + (coupling != 0 ? 2 : 0);
  const int expected = window == QLatin1String("launcher") ? 3 : setUpControls;
  QCOMPARE(checked, expected);
}

// Standard buttons and the file dialog speak Portuguese once Qt's translations are loaded.
void AppearanceTest::standardButtonsInPortuguese() {
  QDialogButtonBox before(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  QCOMPARE(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
  QVERIFY(veldra::ui::installPortugueseTranslations(*QCoreApplication::instance()));
  QDialogButtonBox after(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
  QCOMPARE(after.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Sim"));
  QCOMPARE(after.button(QDialogButtonBox::No)->text(), QStringLiteral("&Não"));
  QCOMPARE(after.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
  QFileDialog dialog(nullptr, QStringLiteral("Arquivo de Dados - MEF"), QDir::currentPath());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QLabel* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  QVERIFY(lookIn != nullptr);
  QVERIFY2(!lookIn->text().contains(QStringLiteral("Look in")), qPrintable(lookIn->text()));
}

QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
