#include "mainwindow/mWindowRequests.h"
#include "app/AppGlobals.h"
#include "mainwindow/MDIFrmMain.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

void CloseMainWindowWithoutQuestion(MDIFrmMain& main, int attempt)
{
    main.gIsUnload = 1;
    // A dialog or a pop-up menu of the browser may be running its own event
    // loop (a message box, a file dialog, a page's menu). Closing the window
    // under it would delete what its caller still holds, so the menus and
    // the dialog are closed first and the window once that loop has
    // returned.
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* modal = QApplication::activeModalWidget();
    if (popup || modal) {
        if (attempt >= 20) {
            appGlobals().gErrorLog.AddLog(popup ? QStringLiteral("Close request\ta menu stays open")
                                                : QStringLiteral("Close request\ta dialog stays open"),
                                          true);
            return;
        }
        // The innermost first: a menu may be open over a dialog.
        if (popup) {
            for (QWidget* open = popup; open;) {
                open->close();
                QWidget* next = QApplication::activePopupWidget();
                open = next == open ? nullptr : next;
            }
        } else {
            modal->close();
        }
        QPointer<MDIFrmMain> target(&main);
        QTimer::singleShot(50, &main, [target, attempt] {
            if (target)
                CloseMainWindowWithoutQuestion(*target, attempt + 1);
        });
        return;
    }
    main.close();
}

void EndSession(MDIFrmMain* main)
{
    // The event loop stops without closing the windows left (a quit would
    // close them, and a page manager closed without a choice makes a main
    // window).
    const auto end = [] { QCoreApplication::exit(0); };
    if (!main) {
        QTimer::singleShot(0, QCoreApplication::instance(), end);
        return;
    }
    QObject::connect(main, &QObject::destroyed, QCoreApplication::instance(), end);
    CloseMainWindowWithoutQuestion(*main);
}

void BringMainWindowForward(QWidget& window)
{
    // A minimised window comes back in the state it had before (maximised
    // stays maximised); any other is shown as it is.
    if (window.isMinimized())
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
