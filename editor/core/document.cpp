// The document commands (see document.h).
#include "core/document.h"

#include "core/fragments.h"
#include "core/prompt_texts.h"
#include "core/script_io.h"

#include <utility>

namespace quillet {

// Runs the document commands through the front end, which supplies every dialog, message and text
// change, and keeps the modified flag in step with the outcome. Open and a file named at start-up
// share one load path, and closing with unsaved changes falls back on the save path.
void Document::start() {
    m_frontEnd.replaceScriptText(openingBlock());
    m_frontEnd.showDocument();
    // Cleared last, because replacing the text is itself a change and may set the flag through
    // changed().
    m_modified = false;
}

bool Document::open() {
    if (m_modified && m_frontEnd.ask(kOpenTitle, kOpenQuestionText) == Answer::No)
        return false;
    const std::optional<ChosenFile> chosen = m_frontEnd.chooseFile(FileDialog::Open);
    return chosen && openFile(*chosen);
}

bool Document::openFile(const ChosenFile& file) {
    LoadResult loaded = loadScript(file.path);
    if (const auto message = openOutcomeText(loaded, file.shownName, m_frontEnd.systemReason(loaded.error))) {
        m_frontEnd.tell(kOpenTitle, *message);
        return false;
    }
    // Stops a load that failed without a message, such as an empty file, before the current text
    // is replaced.
    if (loaded.status != LoadResult::Status::Ok)
        return false;
    m_frontEnd.replaceScriptTextAndLines(std::move(loaded.text), std::move(loaded.lineStarts));
    m_modified = false;
    return true;
}

bool Document::save() {
    // One copy serves both the check and the write, so what is written is what was checked.
    const std::u16string text = m_frontEnd.scriptText();
    if (const auto message = saveCheckText(checkScriptText(text))) {
        m_frontEnd.tell(kSaveTitle, *message);
        return false;
    }
    const std::optional<ChosenFile> chosen = m_frontEnd.chooseFile(FileDialog::Save);
    if (!chosen)
        return false;

    // Written beside the target and put in its place only when complete.
    const SaveResult saved = saveScript(chosen->path, text);
    if (const auto message = saveOutcomeText(saved, chosen->shownName, m_frontEnd.systemReason(saved.error))) {
        m_frontEnd.tell(kSaveTitle, *message);
        return false;
    }
    m_modified = false;
    return true;
}

bool Document::mayClose() {
    if (!m_modified)
        return true;
    if (m_frontEnd.ask(kCloseQuestionTitle, kCloseQuestionText) == Answer::No)
        return save();
    return true;
}

} // namespace quillet
