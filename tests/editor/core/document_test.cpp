// The document commands on real files in a private folder, with a front end that answers from a
// script and records what it was asked and told: for start-up, Open, Save and the close request,
// which question comes, which message, and what becomes of the text, the flag and the file on each
// answer and each failure. The same table runs natively and, as a Windows program, under Wine.
#include "core/document.h"

#include "core/fragments.h"
#include "core/prompt_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;
using namespace quillet;

namespace {

// One title and body as the document code passed them, copied out of the string views so that they
// can be compared after the call has returned.
struct Said {
    std::u16string title;
    std::u16string text;
};

// The queues answers and files are used up front first, so a test fills them in the order the
// command will ask. A question or dialog that finds its queue empty fails the test, yet still
// returns a value so that the command can run to its end. The vectors keep what was asked and
// told, in order, for the checks afterwards.
class ScriptedFrontEnd final : public DocumentFrontEnd {
public:
    std::deque<Answer> answers;
    std::deque<std::optional<fs::path>> files; // nullopt: the user cancels the dialog
    std::vector<Said> questions;
    std::vector<Said> messages;
    std::vector<FileDialog> dialogs;
    std::u16string text;
    int shown = 0;
    int replaced = 0;

    Answer ask(std::u16string_view title, std::u16string_view question) override {
        questions.push_back({std::u16string(title), std::u16string(question)});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question";
            return Answer::Yes;
        }
        // A copy and not a reference, because pop_front() destroys the element before the return.
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void tell(std::u16string_view title, std::u16string_view message) override {
        messages.push_back({std::u16string(title), std::u16string(message)});
    }
    std::optional<ChosenFile> chooseFile(FileDialog dialog) override {
        dialogs.push_back(dialog);
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return std::nullopt;
        }
        const std::optional<fs::path> file = files.front();
        files.pop_front();
        if (!file)
            return std::nullopt;
        // The shown name is marked, so a message is known to use it and not the path.
        std::u16string shown(1, u'<');
        // Only the file name is shown, without its folder: a path ending in out.zeko becomes
        // <out.zeko>.
        shown.append(file->filename().u16string()).push_back(u'>');
        return ChosenFile{*file, shown};
    }
    // A fixed wording, so the expected messages do not depend on the system or its language. An
    // error code of zero gives an empty reason.
    std::u16string systemReason(const std::error_code& error) override { return error ? u"(reason)" : u""; }
    std::u16string scriptText() const override { return text; }
    void replaceScriptText(std::u16string&& replacement) override {
        text = std::move(replacement);
        ++replaced;
    }
    void showDocument() override { ++shown; }
};

// Googletest builds a new fixture for each test, so no test sees another's folder, text or flag.
// SetUp() already runs start(), so a test body begins with the opening block in m_ui.text and the
// flag clear.
class DocumentCommands : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("quillet-document-" + std::to_string(random()));
        // create_directory() returns false for a folder that already exists, so a name clash stops
        // the test here instead of sharing files.
        ASSERT_TRUE(fs::create_directory(m_dir));
        m_document.start();
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw when a file cannot be removed.
        fs::remove_all(m_dir, ec);
    }
    fs::path file(const char* name) const { return m_dir / name; }
    // Binary mode keeps CR LF as written on Windows too. The temporary stream closes at the end of
    // the statement, so the bytes are in the file before a command reads it.
    static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A change the user made.
    void type(const std::u16string& more) {
        // The text lives in the front end, so the edit is made there first and changed() then
        // tells the document about it.
        m_ui.text += more;
        m_document.changed();
    }

    fs::path m_dir;
    ScriptedFrontEnd m_ui;
    // Must stay below m_ui: members are built in the order of declaration, and the document is
    // given the front end when it is built.
    Document m_document{m_ui};
};

TEST_F(DocumentCommands, StartUpPutsTheOpeningBlockInAndShowsTheWindowUnmodified) {
    EXPECT_EQ(m_ui.text, openingBlock());
    EXPECT_EQ(m_ui.shown, 1);
    EXPECT_FALSE(m_document.modified());
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(DocumentCommands, OpenTakesAFileAndClearsTheFlag) {
    // The file ends in CR LF but the text expected below does not: Open drops the last line end,
    // so six bytes become the four units A, CR, LF, B.
    write(file("a.zeko"), "A\r\nB\r\n");
    type(u"x");
    m_ui.answers = {Answer::Yes};
    m_ui.files = {file("a.zeko")};
    EXPECT_TRUE(m_document.open());
    ASSERT_EQ(m_ui.questions.size(), 1u);
    EXPECT_EQ(m_ui.questions[0].title, kOpenTitle);
    EXPECT_EQ(m_ui.questions[0].text, kOpenQuestionText);
    EXPECT_EQ(m_ui.dialogs, std::vector<FileDialog>{FileDialog::Open});
    EXPECT_EQ(m_ui.text, u"A\r\nB");
    EXPECT_FALSE(m_document.modified());
    EXPECT_TRUE(m_ui.messages.empty());
}

TEST_F(DocumentCommands, OpenWithoutChangesAsksNothing) {
    write(file("a.zeko"), "A");
    m_ui.files = {file("a.zeko")};
    EXPECT_TRUE(m_document.open());
    EXPECT_TRUE(m_ui.questions.empty());
    EXPECT_EQ(m_ui.text, u"A");
}

TEST_F(DocumentCommands, OpenKeepsEverythingOnNoOnCancelAndOnEveryFailure) {
    // Offset 4 is the first bad byte: o, k, CR and LF take 0 to 3, then 0x81 starts a two-byte
    // character that 0x20 cannot finish. The z after it is no hex digit, so the escape ends where
    // it should.
    write(file("bad.zeko"), "ok\r\n\x81\x20zz");
    write(file("empty.zeko"), "");
    struct Case {
        const char* what;
        std::optional<Answer> answer; // to the unsaved-changes question
        // With dialog true, nullopt cancels the dialog; with dialog false no dialog is expected
        // and the value is not used.
        std::optional<fs::path> chosen;
        bool dialog;
        std::u16string message; // empty: none
    };
    const Case cases[] = {
        {"No to the question", Answer::No, std::nullopt, false, u""},
        {"cancelled dialog", Answer::Yes, std::nullopt, true, u""},
        {"empty file", Answer::Yes, file("empty.zeko"), true, u""},
        {"not code page 932", Answer::Yes, file("bad.zeko"), true, notCodePage932Text(u"<bad.zeko>", 4)},
        {"missing file", Answer::Yes, file("gone.zeko"), true, openFailedText(u"<gone.zeko>", u"(reason)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(u"q");
        // Taken anew in each case, since type() adds one more q every time and a failed Open must
        // leave exactly this text.
        const std::u16string before = m_ui.text;
        m_ui.questions.clear();
        m_ui.messages.clear();
        m_ui.dialogs.clear();
        m_ui.answers = {*c.answer};
        // Filled only when a dialog is expected, so a dialog after the answer No would find the
        // queue empty and fail.
        if (c.dialog)
            m_ui.files = {c.chosen};
        EXPECT_FALSE(m_document.open());
        EXPECT_EQ(m_ui.questions.size(), 1u);
        EXPECT_EQ(m_ui.dialogs.size(), c.dialog ? 1u : 0u);
        EXPECT_EQ(m_ui.text, before);
        EXPECT_TRUE(m_document.modified());
        if (c.message.empty()) {
            EXPECT_TRUE(m_ui.messages.empty());
        } else {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.messages[0].title, kOpenTitle);
            EXPECT_EQ(m_ui.messages[0].text, c.message);
        }
    }
}

TEST_F(DocumentCommands, SaveWritesCodePage932AndClearsTheFlag) {
    type(u"\r\n終");
    m_ui.files = {file("out.zeko")};
    EXPECT_TRUE(m_document.save());
    EXPECT_EQ(m_ui.dialogs, std::vector<FileDialog>{FileDialog::Save});
    EXPECT_FALSE(m_document.modified());
    EXPECT_TRUE(m_ui.messages.empty());
    const std::string bytes = read(file("out.zeko"));
    // The last line gets its line end.
    ASSERT_GE(bytes.size(), 6u);
    // The six bytes are the typed CR LF, 0x8F 0x49 for the one character, and the CR LF that Save
    // adds. The size check above keeps size() - 6 from wrapping round.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "\r\n\x8f\x49\r\n");
}

TEST_F(DocumentCommands, SaveRefusesUnencodableTextBeforeTheDialog) {
    type(u"\r\nab\u00e9");
    EXPECT_FALSE(m_document.save());
    EXPECT_TRUE(m_ui.dialogs.empty());
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].title, kSaveTitle);
    // The typed text starts with its own CR LF, so the bad character is on the last line, whose
    // number is the count of LFs plus one. Its column is 3, after a and b.
    const std::size_t lines = std::size_t(std::count(m_ui.text.begin(), m_ui.text.end(), u'\n'));
    EXPECT_EQ(m_ui.messages[0].text, unencodableText(lines + 1, 3, U'\u00e9'));
    EXPECT_TRUE(m_document.modified());
}

TEST_F(DocumentCommands, SaveThatIsCancelledOrFailsKeepsTheFlag) {
    type(u"x");
    // One entry for each of the two save() calls: the first cancels and must stay silent, the
    // second names a folder that does not exist and must give a message.
    m_ui.files = {std::nullopt, file("no-such-folder") / "out.zeko"};
    EXPECT_FALSE(m_document.save());
    EXPECT_TRUE(m_ui.messages.empty());
    EXPECT_FALSE(m_document.save());
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.messages[0].title, kSaveTitle);
    EXPECT_EQ(m_ui.messages[0].text, saveFailedText(u"<out.zeko>", u"(reason)"));
    EXPECT_TRUE(m_document.modified());
}

TEST_F(DocumentCommands, CloseRequest) {
    // Unmodified: closes without a word.
    EXPECT_TRUE(m_document.mayClose());
    EXPECT_TRUE(m_ui.questions.empty());

    struct Case {
        const char* what;
        Answer answer;
        std::optional<fs::path> chosen; // the save dialog, for No
        bool closes;
        bool modifiedAfter;
    };
    // Yes means leave without saving here, so only No leads to a dialog. The second case clears
    // the flag, and type() sets it again for the third.
    const Case cases[] = {
        {"Yes leaves without saving", Answer::Yes, std::nullopt, true, true},
        {"No saves first", Answer::No, file("saved.zeko"), true, false},
        {"No, then a cancelled save, stays", Answer::No, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(u"q");
        m_ui.questions.clear();
        m_ui.dialogs.clear();
        m_ui.answers = {c.answer};
        if (c.answer == Answer::No)
            m_ui.files = {c.chosen};
        EXPECT_EQ(m_document.mayClose(), c.closes);
        ASSERT_EQ(m_ui.questions.size(), 1u);
        EXPECT_EQ(m_ui.questions[0].title, kCloseQuestionTitle);
        EXPECT_EQ(m_ui.questions[0].text, kCloseQuestionText);
        EXPECT_EQ(m_ui.dialogs.size(), c.answer == Answer::No ? 1u : 0u);
        EXPECT_EQ(m_document.modified(), c.modifiedAfter);
    }
    // Written by the second case; the cancelled save after it leaves the file alone. The seven
    // bytes are the six of <COVER and the CR that ends the first line.
    EXPECT_EQ(read(file("saved.zeko")).substr(0, 7), "<COVER\r");
}

} // namespace
