// The state of the processor set-up window (TForm2), kept apart from its widgets: which file the
// editor holds, the model data files chosen, the library file last opened, the analysis codes,
// whether a run is under way, and what follows from them: which commands are open, the captions
// of the model groups' buttons, the names shown and the place of the editor. The window makes
// every change through the calls below and then shows the state; it never reads its state back
// from its controls.
#pragma once

#include <QRect>
#include <QString>

#include "manager/core/folders.h"
#include "manager/core/model_data_file.h"
#include "manager/core/processor_options.h"

namespace veldra::core {

class SetUpState {
 public:
  // What the editor (RichEdit1) shows: at most one file at a time.
  enum class Editor { Closed, Library, Mef, Mec };

  // What a click on a model group's button does.
  enum class LoadAction {
    Close,    // the group's file is shown: ask about saving it, then close it
    Refused,  // another file is shown: it must be closed first
    Choose,   // no file is shown: choose one in the open dialog
  };

  // The analysis options: the item clicked in "Tipo de Análise" (the general data group is
  // shown and the editor narrowed for all but "Elástica"), "Grau de Aproximação" and
  // "Acoplamento" (the MEC group is shown and the editor lowered for a boundary element
  // coupling; Button1 is closed there while Edit5 is empty, and opened under "MEF" while Edit5
  // names a file).
  void choose_analysis(int item);
  void choose_degree(int item);
  void choose_coupling(int item);
  // The codes as the three handlers last set them; the edits' texts are the window's.
  const ProcessorOptions& choices() const { return choices_; }

  // A click on a library item: the item is remembered and the library path is the library
  // folder plus its file, or for the blank item the path last opened (empty before any). The
  // window then loads the path and says whether it could; when it could not, no item is chosen.
  const QString& choose_library_item(const Folders& folders, int item);
  void library_file_loaded(bool loaded);
  // "Salvar", after the question (and the save when it was asked for and made): no item chosen,
  // the editor closed.
  void library_file_closed();
  const QString& library_path() const { return library_path_; }
  int library_item() const { return library_item_; }  // -1: none chosen

  // The model data files: what the group's button does now, the folder its open dialog starts
  // in (the exchange folder, or the folder of the file last chosen in the group), and what
  // follows the dialog: a file loaded into the editor (a relative name is taken from the start
  // folder), or none (cancelled, or not readable: Edit5 or Edit6 is emptied, and in the MEF group
  // Button1 closed). Closing the shown file opens Button1 in the MEF group, and in the MEC group
  // when Edit5 names a file.
  LoadAction load_action(ModelPart part) const;
  QString dialog_folder(ModelPart part, const Folders& folders) const;
  void model_file_loaded(ModelPart part, const QString& chosen, const Folders& folders);
  void model_file_not_chosen(ModelPart part);
  void model_file_closed(ModelPart part);
  // The file last chosen in the group's dialog (empty before any).
  const QString& model_path(ModelPart part) const { return model(part).path; }
  // Edit5 or Edit6: the file's full name with the system's separator; empty when none is chosen.
  const QString& shown_name(ModelPart part) const { return model(part).shown; }
  // The MEC file a run reads: the one chosen while Edit6 names it, else none.
  QString run_mec_path() const;

  // A run: Button1 and the option controls are closed when it starts; a run that stops before
  // the processor ran, or whose processor could not start, gives them back as the user had them.
  // While the processor runs the window neither activates nor closes.
  void run_started();
  void run_stopped();
  void set_processor_running(bool running) { running_ = running; }
  bool processor_running() const { return running_; }
  // The launcher's "Processador" opens the option controls each time.
  void set_option_controls_enabled(bool enabled) { option_controls_enabled_ = enabled; }

  // What the window shows.
  Editor editor() const { return editor_; }
  bool run_enabled() const { return run_enabled_; }                 // Button1
  bool save_enabled() const { return editor_ == Editor::Library; }  // Button2
  bool option_controls_enabled() const { return option_controls_enabled_; }
  // RadioGroup1: another item would replace the editor's text, and closing the shown file would
  // then write that text over it, so it is closed while a file is shown.
  bool library_choice_enabled() const {
    return option_controls_enabled_ && editor_ == Editor::Closed;
  }
  QString load_caption(ModelPart part) const;  // "Carregar", or "Fechar" while the file is shown
  bool general_data_shown() const { return choices_.analysis != 0; }             // GroupBox1
  bool mec_group_shown() const { return choices_.boundary_element_coupling(); }  // GroupBox3
  QRect editor_place() const { return editor_place_; }                           // RichEdit1

 private:
  struct ModelFile {
    QString path;
    QString shown;
  };
  const ModelFile& model(ModelPart part) const { return part == ModelPart::Mef ? mef_ : mec_; }
  ModelFile& model(ModelPart part) { return part == ModelPart::Mef ? mef_ : mec_; }
  static Editor editor_of(ModelPart part) {
    return part == ModelPart::Mef ? Editor::Mef : Editor::Mec;
  }

  ProcessorOptions choices_;
  Editor editor_ = Editor::Closed;
  QString library_path_;
  int library_item_ = -1;
  ModelFile mef_;
  ModelFile mec_;
  bool run_enabled_ = false;
  bool option_controls_enabled_ = true;
  bool running_ = false;
  QRect editor_place_{312, 56, 704, 645};  // as designed, until the handlers place it
};

}  // namespace veldra::core
