// The browser program: the start procedure, then the message loop while a
// window of the program exists.
#include "program/mMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneIE"));
    LoadChineseLanguage();
    if (!Main(CommandLineFromArguments(QApplication::arguments().mid(1))))
        return 0;
    return app.exec();
}
