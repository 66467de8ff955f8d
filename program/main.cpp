// The browser program: the start procedure, then the message loop while a
// window of the program exists.
#include "program/mMain.h"
#include "platform/instance.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneIE"));
    LoadChineseLanguage();
    if (!Main(CommandLineFromArguments(QApplication::arguments().mid(1))))
        return 0;
    const int code = app.exec();
    // Nothing of the run is left in the user's private folder.
    instance::EndClosing();
    return code;
}
