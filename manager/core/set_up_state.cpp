#include "manager/core/set_up_state.h"

#include <QDir>
#include <QFileInfo>

#include "manager/core/library_files.h"
#include "manager/platform/paths.h"

namespace veldra::core {

void SetUpState::choose_analysis(int item) {
  choices_.analysis = item;
  const bool elastic = item == 0;
  editor_place_ =
      QRect(elastic ? 160 : 312, editor_place_.y(), elastic ? 857 : 705, editor_place_.height());
}

void SetUpState::choose_degree(int item) {
  choices_.degree = item;
}

void SetUpState::choose_coupling(int item) {
  choices_.coupling = item;
  const bool boundary_elements = choices_.boundary_element_coupling();
  const bool mef_chosen = !mef_.shown.isEmpty();
  if (boundary_elements && !mef_chosen) run_enabled_ = false;
  if (!boundary_elements && mef_chosen) run_enabled_ = true;
  editor_place_ = QRect(editor_place_.x(), boundary_elements ? 112 : 56, editor_place_.width(),
                        boundary_elements ? 589 : 645);
}

const QString& SetUpState::choose_library_item(const Folders& folders, int item) {
  library_item_ = item;
  library_path_ = library_path_after_click(folders, item, library_path_);
  return library_path_;
}

void SetUpState::library_file_loaded(bool loaded) {
  if (loaded)
    editor_ = Editor::Library;
  else
    library_item_ = -1;
}

void SetUpState::library_file_closed() {
  library_item_ = -1;
  editor_ = Editor::Closed;
}

SetUpState::LoadAction SetUpState::load_action(ModelPart part) const {
  if (editor_ == editor_of(part)) return LoadAction::Close;
  return editor_ == Editor::Closed ? LoadAction::Choose : LoadAction::Refused;
}

QString SetUpState::dialog_folder(ModelPart part, const Folders& folders) const {
  const QString& last = model(part).path;
  return last.isEmpty() ? folders.auxiliary_files : QFileInfo(last).absolutePath();
}

void SetUpState::model_file_loaded(ModelPart part, const QString& chosen, const Folders& folders) {
  ModelFile& file = model(part);
  file.path = QDir(platform::fromNativePath(folders.start)).absoluteFilePath(chosen);
  file.shown = platform::toNativePath(QFileInfo(file.path).absoluteFilePath());
  editor_ = editor_of(part);
  run_enabled_ = false;
}

void SetUpState::model_file_not_chosen(ModelPart part) {
  model(part).shown.clear();
  if (part == ModelPart::Mef) run_enabled_ = false;
}

void SetUpState::model_file_closed(ModelPart part) {
  editor_ = Editor::Closed;
  if (part == ModelPart::Mef || !mef_.shown.isEmpty()) run_enabled_ = true;
}

QString SetUpState::run_mec_path() const {
  return mec_.shown.isEmpty() ? QString() : mec_.path;
}

void SetUpState::run_started() {
  run_enabled_ = false;
  option_controls_enabled_ = false;
}

void SetUpState::run_stopped() {
  option_controls_enabled_ = true;
  run_enabled_ = true;
}

QString SetUpState::load_caption(ModelPart part) const {
  return editor_ == editor_of(part) ? QStringLiteral("Fechar") : QStringLiteral("Carregar");
}

}  // namespace veldra::core
