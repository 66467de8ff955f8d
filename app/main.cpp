// The browser program: a window with one page view that loads the address
// given on the command line.
#include <QApplication>
#include <QMainWindow>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv)
{
    // Takes effect only when set before the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("CorvaneIE"));

    const QStringList args = QApplication::arguments();
    QUrl url(QStringLiteral("about:blank"));
    // A bare "example.org" becomes an http address, and the relative name of an existing file
    // resolves against the current folder; without an argument the blank page stays.
    if (args.size() > 1)
        url = QUrl::fromUserInput(args.at(1), QDir::currentPath());

    QMainWindow window;
    auto* view = new QWebEngineView(&window);
    window.setCentralWidget(view);
    window.setWindowTitle(QStringLiteral("澜钧浏览器"));
    // Connected before the load so that no title change of the first page is missed.
    QObject::connect(view, &QWebEngineView::titleChanged, &window, [&window](const QString& title) {
        window.setWindowTitle(title.isEmpty() ? QStringLiteral("澜钧浏览器")
                                              : title + QStringLiteral(" - 澜钧浏览器"));
    });
    view->load(url);
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
