// The document commands of Form1, for every front end: start-up, Open, Save and the close
// request (closing the window, Exit, the end of the session). The core decides which question is
// asked, which message is shown, what happens to the text and to the modified flag on each answer
// and each failure; a front end only implements DocumentFrontEnd (ask, tell, choose a file, the
// system's words for an error, read and replace the text, show the window) and calls these.
//
// The flag: every change of the text (typing, pasting, undo, insertions) sets it through
// changed(); only start-up and a successful Open or Save clear it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillet {

enum class Answer { Yes, No };
enum class FileDialog { Open, Save };

// A file the user chose: as the file calls take it, and as the user sees it (in messages).
struct ChosenFile {
    std::filesystem::path path;
    std::u16string shownName;
};

class DocumentFrontEnd {
public:
    virtual ~DocumentFrontEnd() = default;
    // A Yes/No question without an icon; only Yes or No ends it.
    virtual Answer ask(std::u16string_view title, std::u16string_view text) = 0;
    // A message the user acknowledges (a failed file command).
    virtual void tell(std::u16string_view title, std::u16string_view text) = 0;
    // The system's open or save dialog with the title, filter and default suffix of
    // form_layout.h; nothing when the user cancels. The save dialog asks before replacing an
    // existing file; the open dialog takes only existing files.
    virtual std::optional<ChosenFile> chooseFile(FileDialog dialog) = 0;
    // The system's words for a failed file step, in the user's language; empty for no error.
    virtual std::u16string systemReason(const std::error_code& error) = 0;
    // The whole text of Text1 as script text: lines end with CR LF, a lone LF stays in its line.
    virtual std::u16string scriptText() const = 0;
    // Replaces the whole text of Text1 (a change of the text); the caret goes to the start.
    virtual void replaceScriptText(std::u16string&& text) = 0;
    // The same for an opened file's text, with where its lines start when the read found them
    // (or empty); a front end whose text box can take them saves looking for them again.
    virtual void replaceScriptTextAndLines(std::u16string&& text, std::vector<std::size_t>&& lineStarts) {
        (void)lineStarts;
        replaceScriptText(std::move(text));
    }
    // Start-up, once the opening block is in: show the window, the caret at the end of the text,
    // Text1 with the focus.
    virtual void showDocument() = 0;
};

class Document {
public:
    explicit Document(DocumentFrontEnd& frontEnd) : m_frontEnd(frontEnd) {}

    bool modified() const { return m_modified; }
    // Every change of the text.
    void changed() { m_modified = true; }

    // The opening block, the window shown, the flag false.
    void start();
    // Asks before discarding unsaved changes (No keeps them), then the open dialog; a file that
    // cannot be taken is told and changes nothing, an empty one changes nothing silently. True
    // when the document was read.
    bool open();
    // Reads `file` as Open reads the chosen one, without a question or a dialog (a file named when
    // the editor starts); true when the document was read.
    bool openFile(const ChosenFile& file);
    // Refuses text code page 932 cannot hold before the dialog; a failed write is told and keeps
    // the text and the flag. True when the document was written.
    bool save();
    // Closing the window, Exit, the end of the session: true when the window may close. With
    // unsaved changes it asks; Yes leaves without saving, No saves first, and a save that is
    // cancelled or fails keeps the window and the text.
    bool mayClose();

private:
    DocumentFrontEnd& m_frontEnd;
    bool m_modified = false;
};

} // namespace quillet
