// Quillet: the script editor. One main window; the program ends when it closes.
//   quillet [FILE.zeko]   starts with FILE open (as Open would), else with the opening block
//   quillet --version     prints the version (also without a display)
#include "main_window.h"
#include "toolkit_version.h"
#include "translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {

void describeCommandLine(QCommandLineParser& parser) {
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOOLKIT_VERSION));
    parser.setApplicationDescription(QStringLiteral("Quillet, the editor of ZEKO scripts"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("a script to open (Shift-JIS)"),
                                 QStringLiteral("[FILE]"));
}

// --version and --help print and end before any window system is asked for.
bool onlyPrints(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char* option : {"--version", "-v", "--help", "-h", "-?", "--help-all"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    if (onlyPrints(argc, argv)) {
        QCoreApplication core(argc, argv);
        describeCommandLine(parser);
        parser.process(core);
        return 0;
    }
    QApplication app(argc, argv);
    describeCommandLine(parser);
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
