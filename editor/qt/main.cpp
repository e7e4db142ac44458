// Quillet: the script editor. One main window; the program ends when it closes.
#include "main_window.h"
#include "translations.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillet"));
    quillet::installToolkitTranslations(app);
    quillet::WidgetPrompts prompts;
    quillet::MainWindow window(prompts);
    window.start();
    return app.exec();
}
