#include "manager/core/set_up_state.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <string>

#include "manager/platform/paths.h"
#include "test_support.h"

namespace veldra::core {
namespace {

using Editor = SetUpState::Editor;
using LoadAction = SetUpState::LoadAction;

const QChar kSlash = QLatin1Char('/');

Folders start_folders() {
  return folders_of(QStringLiteral("/home/ana/veldra"), kSlash);
}

// Plays space-separated user actions on a state, as the window reports them: "mef" and "mec"
// choose a readable file in the group's dialog, "mefCancel" and "mecCancel" cancel it (or pick
// a file that cannot be read), "close3" and "close4" close the shown model file, "libN" a
// library item that loads and "libNfail" one that does not, "save2" closes the library file,
// "analysisN", "degreeN" and "couplingN" click an option, "run" starts a run, "stopped" ends it
// before the processor ran, "open" is the launcher's "Processador". An action the state
// refuses (a model file while another file is shown) leaves it as it is.
void play(SetUpState& state, const std::string& actions) {
  const Folders folders = start_folders();
  for (const QString& action :
       QString::fromStdString(actions).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString digits = action.right(1);
    if (action == QLatin1String("mef") || action == QLatin1String("mec") ||
        action == QLatin1String("mefCancel") || action == QLatin1String("mecCancel")) {
      const ModelPart part =
          action.startsWith(QLatin1String("mef")) ? ModelPart::Mef : ModelPart::Mec;
      if (state.load_action(part) != LoadAction::Choose) continue;
      if (action.endsWith(QLatin1String("Cancel")))
        state.model_file_not_chosen(part);
      else
        state.model_file_loaded(part, QStringLiteral("/dados/") + action + ".txt", folders);
    } else if (action == QLatin1String("close3") || action == QLatin1String("close4")) {
      const ModelPart part = action == QLatin1String("close3") ? ModelPart::Mef : ModelPart::Mec;
      ASSERT_EQ(state.load_action(part), LoadAction::Close) << action.toStdString();
      state.model_file_closed(part);
    } else if (action.startsWith(QLatin1String("lib"))) {
      ASSERT_TRUE(state.library_choice_enabled()) << action.toStdString();
      state.choose_library_item(folders, action.mid(3, 1).toInt());
      state.library_file_loaded(!action.endsWith(QLatin1String("fail")));
    } else if (action == QLatin1String("save2")) {
      ASSERT_TRUE(state.save_enabled());
      state.library_file_closed();
    } else if (action.startsWith(QLatin1String("analysis"))) {
      state.choose_analysis(digits.toInt());
    } else if (action.startsWith(QLatin1String("degree"))) {
      state.choose_degree(digits.toInt());
    } else if (action.startsWith(QLatin1String("coupling"))) {
      state.choose_coupling(digits.toInt());
    } else if (action == QLatin1String("run")) {
      ASSERT_TRUE(state.run_enabled());
      state.run_started();
    } else if (action == QLatin1String("stopped")) {
      state.run_stopped();
    } else if (action == QLatin1String("open")) {
      state.set_option_controls_enabled(true);
    } else {
      FAIL() << "unknown action " << action.toStdString();
    }
  }
}

// What the window shows after the actions.
struct ViewCase {
  friend void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string actions;
  Editor editor;
  bool run;        // Button1
  bool libraries;  // RadioGroup1
  bool options;    // RadioGroup2 to RadioGroup4, GroupBox1 to GroupBox3
  const char* mef_shown;
  const char* mec_shown;
};

class SetUpView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(SetUpView, FollowsTheHandlers) {
  const ViewCase& c = GetParam();
  SetUpState state;
  play(state, c.actions);
  EXPECT_EQ(state.editor(), c.editor);
  EXPECT_EQ(state.run_enabled(), c.run);
  EXPECT_EQ(state.save_enabled(), c.editor == Editor::Library);
  EXPECT_EQ(state.library_choice_enabled(), c.libraries);
  EXPECT_EQ(state.option_controls_enabled(), c.options);
  EXPECT_EQ(state.load_caption(ModelPart::Mef),
            c.editor == Editor::Mef ? QStringLiteral("Fechar") : QStringLiteral("Carregar"));
  EXPECT_EQ(state.load_caption(ModelPart::Mec),
            c.editor == Editor::Mec ? QStringLiteral("Fechar") : QStringLiteral("Carregar"));
  EXPECT_EQ(state.shown_name(ModelPart::Mef), platform::toNativePath(c.mef_shown));
  EXPECT_EQ(state.shown_name(ModelPart::Mec), platform::toNativePath(c.mec_shown));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SetUpView,
    ::testing::Values(
        ViewCase{"at_start", "", Editor::Closed, false, true, true, "", ""},
        ViewCase{"mef_shown", "mef", Editor::Mef, false, false, true, "/dados/mef.txt", ""},
        ViewCase{"mef_closed", "mef close3", Editor::Closed, true, true, true, "/dados/mef.txt",
                 ""},
        ViewCase{"mef_cancelled_after_a_file", "mef close3 mefCancel", Editor::Closed, false, true,
                 true, "", ""},
        ViewCase{"mec_cancelled_keeps_button1", "mef close3 coupling1 mec close4 mecCancel",
                 Editor::Closed, true, true, true, "/dados/mef.txt", ""},
        ViewCase{"mec_closed_without_mef", "coupling1 mec close4", Editor::Closed, false, true,
                 true, "", "/dados/mec.txt"},
        ViewCase{"bem_coupling_without_mef", "mef close3 mefCancel coupling2", Editor::Closed,
                 false, true, true, "", ""},
        ViewCase{"mef_coupling_while_mef_shown", "mef coupling1 coupling0", Editor::Mef, true,
                 false, true, "/dados/mef.txt", ""},
        ViewCase{"mef_refused_while_mec_shown", "coupling1 mec mef", Editor::Mec, false, false,
                 true, "", "/dados/mec.txt"},
        ViewCase{"mec_refused_while_library_shown", "coupling1 lib0 mec", Editor::Library, false,
                 false, true, "", ""},
        ViewCase{"library_load_failed", "lib9fail", Editor::Closed, false, true, true, "", ""},
        ViewCase{"library_closed", "mef close3 lib0 save2", Editor::Closed, true, true, true,
                 "/dados/mef.txt", ""},
        // A run closes the controls; one stopped before the processor ran gives them back.
        ViewCase{"run_started", "mef close3 run", Editor::Closed, false, false, false,
                 "/dados/mef.txt", ""},
        ViewCase{"run_stopped", "mef close3 run stopped", Editor::Closed, true, true, true,
                 "/dados/mef.txt", ""},
        // After a run (the window hidden) "Processador" opens the options; Button1 comes back
        // through the coupling handler.
        ViewCase{"reopened_after_a_run", "mef close3 run open", Editor::Closed, false, true, true,
                 "/dados/mef.txt", ""},
        ViewCase{"reopened_and_activated", "mef close3 run open coupling0", Editor::Closed, true,
                 true, true, "/dados/mef.txt", ""},
        // A run started with a library file shown keeps the library items closed throughout.
        ViewCase{"run_with_a_library_file_shown", "mef close3 lib0 run stopped", Editor::Library,
                 true, false, true, "/dados/mef.txt", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The place of the editor and the groups shown follow the last analysis and coupling clicked;
// until the handlers run the editor keeps its designed place.
struct PlaceCase {
  friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string actions;
  QRect place;
  bool general_data;
  bool mec_group;
};

class EditorPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(EditorPlace, FollowsAnalysisAndCoupling) {
  SetUpState state;
  play(state, GetParam().actions);
  EXPECT_EQ(state.editor_place(), GetParam().place);
  EXPECT_EQ(state.general_data_shown(), GetParam().general_data);
  EXPECT_EQ(state.mec_group_shown(), GetParam().mec_group);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    EditorPlace,
    ::testing::Values(
        PlaceCase{"designed", "", QRect(312, 56, 704, 645), false, false},
        PlaceCase{"elastic_mef", "analysis0 coupling0", QRect(160, 56, 857, 645), false, false},
        PlaceCase{"plastic_mef", "analysis1 coupling0", QRect(312, 56, 705, 645), true, false},
        PlaceCase{"elastic_kelvin", "analysis0 coupling1", QRect(160, 112, 857, 589), false, true},
        PlaceCase{"visco_plastic_mindlin", "coupling3 analysis3", QRect(312, 112, 705, 589), true,
                  true},
        PlaceCase{"back_to_elastic_mef", "analysis2 coupling2 analysis0 coupling0",
                  QRect(160, 56, 857, 645), false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SetUpState, CodesAreTheLastClicked) {
  SetUpState state;
  play(state, "degree0 analysis3 coupling3 degree1 coupling2");
  EXPECT_EQ(state.choices().degree, 1);
  EXPECT_EQ(state.choices().analysis, 3);
  EXPECT_EQ(state.choices().coupling, 2);
}

TEST(SetUpState, LibraryPathAndTheBlankItem) {
  const Folders f = start_folders();
  SetUpState state;
  // The blank item before any other: an empty path, whose load fails.
  EXPECT_EQ(state.choose_library_item(f, 9), QString());
  state.library_file_loaded(false);
  EXPECT_EQ(state.library_item(), -1);
  // A file that cannot be loaded still becomes the path last opened.
  EXPECT_EQ(state.choose_library_item(f, 5), f.library + QStringLiteral("klist.lis"));
  state.library_file_loaded(false);
  EXPECT_EQ(state.choose_library_item(f, 9), f.library + QStringLiteral("klist.lis"));
  state.library_file_loaded(true);
  EXPECT_EQ(state.library_item(), 9);
  EXPECT_EQ(state.library_path(), f.library + QStringLiteral("klist.lis"));
  state.library_file_closed();
  EXPECT_EQ(state.library_item(), -1);
  EXPECT_EQ(state.library_path(), f.library + QStringLiteral("klist.lis"));
}

TEST(SetUpState, DialogStartsWhereTheGroupsLastFileWasChosen) {
  const Folders f = start_folders();
  SetUpState state;
  EXPECT_EQ(state.dialog_folder(ModelPart::Mef, f), f.auxiliary_files);
  play(state, "mef close3 mefCancel");
  // Cancelled: the edit is empty, the dialog still starts where the file was chosen.
  EXPECT_EQ(state.dialog_folder(ModelPart::Mef, f), QStringLiteral("/dados"));
  EXPECT_EQ(state.model_path(ModelPart::Mef), QStringLiteral("/dados/mef.txt"));
  EXPECT_EQ(state.dialog_folder(ModelPart::Mec, f), f.auxiliary_files);
}

// A run reads the MEC file only while Edit6 names it.
TEST(SetUpState, RunReadsTheMecFileOnlyWhileItIsNamed) {
  SetUpState state;
  play(state, "coupling1 mef close3");
  EXPECT_EQ(state.run_mec_path(), QString());
  play(state, "mec close4");
  EXPECT_EQ(state.run_mec_path(), QStringLiteral("/dados/mec.txt"));
  play(state, "mecCancel");
  EXPECT_EQ(state.run_mec_path(), QString());
  EXPECT_EQ(state.model_path(ModelPart::Mec), QStringLiteral("/dados/mec.txt"));
}

// A relative name is the start folder's, whatever the process's current folder is.
TEST(SetUpState, RelativeNameIsTakenFromTheStartFolder) {
  const Folders f = start_folders();
  SetUpState state;
  state.model_file_loaded(ModelPart::Mef, QStringLiteral("modelos/viga.txt"), f);
  EXPECT_EQ(state.model_path(ModelPart::Mef), QStringLiteral("/home/ana/veldra/modelos/viga.txt"));
  EXPECT_EQ(state.shown_name(ModelPart::Mef),
            platform::toNativePath(QStringLiteral("/home/ana/veldra/modelos/viga.txt")));
}

}  // namespace
}  // namespace veldra::core
