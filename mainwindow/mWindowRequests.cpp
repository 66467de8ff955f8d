#include "mainwindow/mWindowRequests.h"
#include "app/AppGlobals.h"
#include "mainwindow/MDIFrmMain.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

void CloseMainWindowWithoutQuestion(MDIFrmMain& main, int attempt)
{
    main.gIsUnload = 1;
    // A dialog of the browser may be running its own event loop (a message
    // box, a file dialog). Closing the window under it would delete the
    // dialog while its caller still holds it, so the dialog is closed first
    // and the window once that loop has returned.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (attempt >= 20) {
            appGlobals().gErrorLog.AddLog(QStringLiteral("Close request\ta dialog stays open"), true);
            return;
        }
        modal->close();
        QPointer<MDIFrmMain> target(&main);
        QTimer::singleShot(50, &main, [target, attempt] {
            if (target)
                CloseMainWindowWithoutQuestion(*target, attempt + 1);
        });
        return;
    }
    main.close();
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
