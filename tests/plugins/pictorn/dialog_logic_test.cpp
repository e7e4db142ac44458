// The settings dialog's behaviour with fake controls and a fake open-file dialog; settings go
// to the registry layer in a private folder.
#include "registry_env.h"
#include "settings_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using namespace pictorn;
using namespace pictorn_test;
namespace pf = spi::platform;

// Keeps the state of each control in a map under its ID. Tests read with at(), which throws for a
// control the logic never set, so a missing call fails the test. The logic reads through
// operator[], so an unset control counts as unticked or as an empty text.
struct FakeControls : DialogControls {
    std::map<int, std::string> texts;
    std::map<int, bool> checked, enabled;
    std::map<int, int> limits;
    bool closed = false;
    void limitText(int id, int n) override { limits[id] = n; }
    void setText(int id, std::string_view t) override { texts[id] = std::string(t); }
    // Capacity counts the terminator, as in a Win32 text read: 260 gives at most 259 characters.
    // The number recorded by limitText is not applied here, so a test can hold a longer text than
    // the user could type.
    std::string text(int id, std::size_t capacity) override { return texts[id].substr(0, capacity - 1); }
    void setChecked(int id, bool c) override { checked[id] = c; }
    bool isChecked(int id) override { return checked[id]; }
    void enable(int id, bool e) override { enabled[id] = e; }
    void close() override { closed = true; }
};

// Hands out the queued answers in order and records each request, so a test can check both how
// often the chooser was opened and with what. With the queue empty it returns a default outcome.
struct FakeChooser : FileChooser {
    std::deque<OpenFileOutcome> answers;
    std::vector<OpenFileRequest> requests;
    OpenFileOutcome chooseFile(const OpenFileRequest& r) override {
        requests.push_back(r);
        // Copied before pop_front, which destroys the element that front() refers to.
        OpenFileOutcome o = answers.empty() ? OpenFileOutcome{} : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return o;
    }
};

// The controls and the chooser come before the logic because members are built in the order of
// declaration and the logic is given both.
struct Dialog {
    FakeControls controls;
    FakeChooser chooser;
    SettingsDialogLogic logic{controls, chooser};
    // Not the reverse of pathDisabled: each wants the edit box and the browse button to agree, so
    // one enabled and one disabled fails both checks.
    bool pathEnabled() { return controls.enabled.at(kIdBackgroundFile) && controls.enabled.at(kIdBrowse); }
    bool pathDisabled() { return !controls.enabled.at(kIdBackgroundFile) && !controls.enabled.at(kIdBrowse); }
};

TEST(SettingsDialog, OpensWithDefaultsWhenThereIsNoKey) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    EXPECT_EQ(d.controls.limits.at(kIdBackgroundFile), 260);
    EXPECT_EQ(d.controls.texts.at(kIdBackgroundFile), "");
    EXPECT_FALSE(d.controls.checked.at(kIdUseBackground));
    EXPECT_TRUE(d.pathDisabled());
    EXPECT_FALSE(pf::regList(kKey)); // opening writes nothing
}

TEST(SettingsDialog, OpensWithTheStoredValues) {
    RegistryEnv env;
    // A value other than 1, to show that the box is ticked for it too.
    RegistryEnv::dword("use_bg", 5);
    RegistryEnv::sz("bg_file", "C:\\bg.pdt");
    Dialog d;
    d.logic.onInit();
    EXPECT_EQ(d.controls.texts.at(kIdBackgroundFile), "C:\\bg.pdt");
    EXPECT_TRUE(d.controls.checked.at(kIdUseBackground));
    EXPECT_TRUE(d.pathEnabled());
}

// The fake box does not toggle itself when pressed, so the new check state seen here is the one
// the logic sets: off after onInit, on after the first command, off after the second.
TEST(SettingsDialog, CheckBoxTogglesAndEnablesThePathControls) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    EXPECT_TRUE(d.logic.onCommand(kIdUseBackground));
    EXPECT_TRUE(d.controls.checked.at(kIdUseBackground));
    EXPECT_TRUE(d.pathEnabled());
    EXPECT_TRUE(d.logic.onCommand(kIdUseBackground));
    EXPECT_FALSE(d.controls.checked.at(kIdUseBackground));
    EXPECT_TRUE(d.pathDisabled());
    EXPECT_FALSE(d.controls.closed);
}

TEST(SettingsDialog, OkWritesTheCheckAndTheTextEvenWhenUnticked) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    d.logic.onCommand(kIdUseBackground);
    // Typing is imitated by changing the map alone; no command goes to the logic, which therefore
    // has to read the text when OK is pressed.
    d.controls.texts[kIdBackgroundFile] = "E:\\x.bmp";
    d.logic.onCommand(kIdUseBackground); // ticked again: off
    EXPECT_TRUE(d.logic.onCommand(kIdOk));
    EXPECT_TRUE(d.controls.closed);
    auto use = pf::regQuery(kKey, "use_bg");
    auto file = pf::regQuery(kKey, "bg_file");
    // Stops the test here if either value is missing, since both are dereferenced below.
    ASSERT_TRUE(use && file);
    EXPECT_EQ(use->type, pf::RegType::Dword);
    EXPECT_EQ(use->data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(file->type, pf::RegType::Sz);
    EXPECT_EQ(file->data, (std::vector<std::uint8_t>{'E', ':', '\\', 'x', '.', 'b', 'm', 'p', 0}));
}

TEST(SettingsDialog, OkWritesUseBgOneAndAtMost259Characters) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    d.logic.onCommand(kIdUseBackground);
    // The cut comes from the capacity the logic asks for: 300 characters read with a capacity of
    // 260 give 259, and the stored terminator makes 260 bytes.
    d.controls.texts[kIdBackgroundFile] = std::string(300, 'a');
    d.logic.onCommand(kIdOk);
    EXPECT_EQ(pf::regQuery(kKey, "use_bg")->data, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(pf::regQuery(kKey, "bg_file")->data.size(), 260u); // 259 characters and the terminator
}

TEST(SettingsDialog, CancelAfterChangesWritesNothing) {
    RegistryEnv env;
    RegistryEnv::dword("use_bg", 1);
    RegistryEnv::sz("bg_file", "old.bmp");
    // A copy of names and data taken before the dialog opens, compared entry by entry after
    // cancel. The sizes are asserted equal first so that the loop stays within both lists.
    auto before = pf::regList(kKey);
    Dialog d;
    d.logic.onInit();
    d.logic.onCommand(kIdUseBackground);
    d.controls.texts[kIdBackgroundFile] = "new.bmp";
    EXPECT_TRUE(d.logic.onCommand(kIdCancel));
    EXPECT_TRUE(d.controls.closed);
    auto after = pf::regList(kKey);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->size(), after->size());
    for (std::size_t i = 0; i < before->size(); ++i) {
        EXPECT_EQ((*before)[i].first, (*after)[i].first);
        EXPECT_EQ((*before)[i].second.data, (*after)[i].second.data);
    }
}

TEST(SettingsDialog, OkClosesEvenWhenTheKeyCannotBeWritten) {
    RegistryEnv env;
    // Put in place before the dialog opens. Only closing is checked afterwards, not what the
    // registry holds: a failed write must not leave the user with a dialog that will not go away.
    writeFile(env.dir() / "spi-registry", {1});
    Dialog d;
    d.logic.onInit();
    d.logic.onCommand(kIdUseBackground);
    d.logic.onCommand(kIdOk);
    EXPECT_TRUE(d.controls.closed);
}

TEST(SettingsDialog, OtherCommandsAreNotHandled) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    // 1002 is the edit box, which sends commands of its own while the user types; 1000 and 1004
    // lie just outside the dialog's controls, and 40000 would be negative as a signed 16-bit
    // number.
    for (int id : {0, 3, 1000, 1002, 1004, 40000})
        EXPECT_FALSE(d.logic.onCommand(id)) << id;
    EXPECT_FALSE(d.controls.closed);
    EXPECT_TRUE(d.chooser.requests.empty());
}

TEST(SettingsDialog, BrowseAsksForAnExistingPdtOrBmp) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    d.controls.texts[kIdBackgroundFile] = "C:\\start.pdt";
    d.chooser.answers.push_back({OpenFileOutcome::Chosen, "C:\\pics\\chosen.bmp"});
    EXPECT_TRUE(d.logic.onCommand(kIdBrowse));
    ASSERT_EQ(d.chooser.requests.size(), 1u);
    const OpenFileRequest& r = d.chooser.requests[0];
    const char filter[] = "VisualArts PDT10 (*.pdt)\0*.pdt\0Windows Bitmap (*.bmp)\0*.bmp\0";
    // The length is given because a view made from the bare pointer would end at the first zero,
    // after the first description. sizeof also counts the literal's own terminator, which is the
    // second closing zero.
    EXPECT_EQ(r.filter, std::string_view(filter, sizeof filter)); // ends in two zeros
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.bufferSize, 260u);
    EXPECT_EQ(r.initialName, "C:\\start.pdt");
    EXPECT_EQ(r.flags, 0x00001000u | 0x00000001u); // file must exist, read-only box ticked
    EXPECT_EQ(d.controls.texts.at(kIdBackgroundFile), "C:\\pics\\chosen.bmp");
    EXPECT_FALSE(d.controls.closed);
}

TEST(SettingsDialog, BrowseStartsWithAtMost259Characters) {
    RegistryEnv env;
    Dialog d;
    d.logic.onInit();
    // No answer is queued, so the chooser returns its default outcome, and that must not lead to a
    // second request.
    d.controls.texts[kIdBackgroundFile] = std::string(270, 'n');
    d.logic.onCommand(kIdBrowse);
    ASSERT_EQ(d.chooser.requests.size(), 1u);
    EXPECT_EQ(d.chooser.requests[0].initialName.size(), 259u);
}

// The length of initialNames is also the expected number of requests, so a retry too many or too
// few fails the case.
struct BrowseCase {
    const char* name;
    std::vector<OpenFileOutcome> answers;
    std::vector<std::string> initialNames; // of each request made
    std::string textAfter;
};

class BrowseCases : public ::testing::TestWithParam<BrowseCase> {};

TEST_P(BrowseCases, RetriesOnceWithAnEmptyNameOnlyForAnInvalidName) {
    RegistryEnv env;
    const BrowseCase& c = GetParam();
    Dialog d;
    d.logic.onInit();
    d.controls.texts[kIdBackgroundFile] = "bad|name";
    // Copied into the queue because the chooser removes answers as it gives them, while the
    // parameter is const.
    d.chooser.answers.assign(c.answers.begin(), c.answers.end());
    d.logic.onCommand(kIdBrowse);
    ASSERT_EQ(d.chooser.requests.size(), c.initialNames.size());
    for (std::size_t i = 0; i < c.initialNames.size(); ++i)
        EXPECT_EQ(d.chooser.requests[i].initialName, c.initialNames[i]);
    EXPECT_EQ(d.controls.texts.at(kIdBackgroundFile), c.textAfter);
}

// In InvalidThenChosen the first request carries "bad|name", the second an empty name, and the
// chosen path replaces the text. In the other cases the text stays "bad|name": the empty name of
// the retry is never written to the edit box.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BrowseCases,
    ::testing::Values(BrowseCase{"Cancelled", {{OpenFileOutcome::Cancelled, ""}}, {"bad|name"}, "bad|name"},
                      BrowseCase{"OtherFailure", {{OpenFileOutcome::Failed, ""}}, {"bad|name"}, "bad|name"},
                      BrowseCase{"InvalidThenChosen",
                                 {{OpenFileOutcome::InvalidName, ""}, {OpenFileOutcome::Chosen, "C:\\a.pdt"}},
                                 {"bad|name", ""},
                                 "C:\\a.pdt"},
                      BrowseCase{"InvalidThenCancelled",
                                 {{OpenFileOutcome::InvalidName, ""}, {OpenFileOutcome::Cancelled, ""}},
                                 {"bad|name", ""},
                                 "bad|name"},
                      BrowseCase{"InvalidTwiceStopsAfterOneRetry",
                                 {{OpenFileOutcome::InvalidName, ""}, {OpenFileOutcome::InvalidName, ""}},
                                 {"bad|name", ""},
                                 "bad|name"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
