// Prompts that answer from a script, for the window tests: queued answers and file names, and
// a record of every question and message. An unscripted question fails the test.
#pragma once

#include "prompts.h"

#include <QList>
#include <QString>
#include <QTest>

namespace quillet {

class ScriptedPrompts final : public Prompts {
public:
    struct Asked {
        QString title;
        QString text;
    };

    QList<Answer> answers;                   // for askYesNo, first first
    QList<std::optional<QString>> fileNames; // for open and save dialogs; nullopt = cancel
    QList<Asked> questions;
    QList<Asked> messages;
    QStringList dialogs; // "open" or "save", in order; with the filter that was offered
    QStringList filters;

    Answer askYesNo(QWidget*, const QString& title, const QString& text) override {
        questions.append({title, text});
        if (answers.isEmpty()) {
            QTest::qFail("unexpected question", __FILE__, __LINE__);
            return Answer::Yes;
        }
        return answers.takeFirst();
    }
    void tell(QWidget*, const QString& title, const QString& text) override { messages.append({title, text}); }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString& filter) override {
        return next(QStringLiteral("open"), filter);
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString& filter, const QString&) override {
        return next(QStringLiteral("save"), filter);
    }

private:
    std::optional<QString> next(const QString& kind, const QString& filter) {
        dialogs.append(kind);
        filters.append(filter);
        if (fileNames.isEmpty()) {
            QTest::qFail("unexpected file dialog", __FILE__, __LINE__);
            return std::nullopt;
        }
        return fileNames.takeFirst();
    }
};

} // namespace quillet
