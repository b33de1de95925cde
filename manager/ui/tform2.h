// The processor set-up window: the analysis options, the MEF and MEC model data files, the nine
// library files, and the run of the processor. Every rule that decides a file's bytes is the
// core's, and so is the window's state (core::SetUpState): this class only moves text between
// the widgets, the core and the services, and shows the state after every change.
#pragma once

#include <QString>
#include <QWidget>

#include "manager/core/folders.h"
#include "manager/core/model_data_file.h"
#include "manager/core/processor_options.h"
#include "manager/core/set_up_state.h"
#include "manager/ui/services.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace veldra::ui {

// The launcher is taken as a plain window: this one only disables, enables and raises it.
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // The start folder is the services' (startFolderOf).
  TForm2(QWidget* launcher, Services services, QWidget* parent = nullptr);

  // What the launcher's "Processador" does after disabling itself: shows this window, runs the
  // activation handler and enables RadioGroup1 to RadioGroup4 and GroupBox1 to GroupBox3.
  void open();

 public slots:
  void FormActivate();
  void RadioGroup1Click();
  void RadioGroup2Click();
  void RadioGroup3Click();
  void RadioGroup4Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The controls of a model data file's group: its "Carregar"/"Fechar" button and its edit.
  struct ModelGroup {
    QPushButton* button;
    QLineEdit* edit;
  };

  void createControls();
  void FormClose();
  void modelButtonClick(core::ModelPart part);
  bool loadIntoEditor(const QString& path);
  bool saveEditorTo(const QString& path);
  void runStopped();
  void giveLauncherBack(bool topmost);
  core::ProcessorOptions currentOptions() const;
  // Shows the state on the controls.
  void showState();

  QWidget* launcher_;
  Services services_;
  QString startDirectory_;
  core::Folders folders_;
  core::SetUpState state_;

  QGroupBox* radioGroup1_ = nullptr;
  QGroupBox* radioGroup2_ = nullptr;
  QGroupBox* radioGroup3_ = nullptr;
  QGroupBox* radioGroup4_ = nullptr;
  QButtonGroup* items1_ = nullptr;
  QButtonGroup* items2_ = nullptr;
  QButtonGroup* items3_ = nullptr;
  QButtonGroup* items4_ = nullptr;
  QGroupBox* groupBox1_ = nullptr;
  QGroupBox* groupBox2_ = nullptr;
  QGroupBox* groupBox3_ = nullptr;
  QPushButton* button1_ = nullptr;
  QPushButton* button2_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  QLineEdit* edit3_ = nullptr;
  QLineEdit* edit4_ = nullptr;
  QPlainTextEdit* richEdit1_ = nullptr;
  ModelGroup mef_{};
  ModelGroup mec_{};
};

}  // namespace veldra::ui
