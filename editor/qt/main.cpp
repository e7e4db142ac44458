// Quillet: the script editor. One main window; the program ends when it closes.
//   quillet [FILE.zeko]   starts with FILE open (as Open would), else with the opening block
//   quillet --version     prints the version
#include "main_window.h"
#include "toolkit_version.h"
#include "translations.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    QApplication::setApplicationVersion(QStringLiteral(TOOLKIT_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillet, the editor of ZEKO scripts"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("a script to open (Shift-JIS)"),
                                 QStringLiteral("[FILE]"));
    parser.process(app);
    quillet::installToolkitTranslations(app);
    quillet::WidgetPrompts prompts;
    quillet::MainWindow window(prompts);
    window.start();
    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty())
        window.openPath(files.first());
    return app.exec();
}
