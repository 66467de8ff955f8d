#include "mainwindow/mWindowRequests.h"
#include "app/AppGlobals.h"
#include "mainwindow/MDIFrmMain.h"
#include "platform/webctl.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

// A close without a question under way: it goes on until the window is
// gone, whatever stands in its way.
struct CloseRun {
    QPointer<MDIFrmMain> main;
    // The box the last step asked to close.
    QPointer<QWidget> asked;
    // The window's own close is running (a step that comes from an event
    // loop inside it only closes the boxes over it).
    bool inClose = false;
};

constexpr int kCloseStepMs = 50;

void closeStep(const std::shared_ptr<CloseRun>& run)
{
    if (!run->main)
        return;
    // A dialog or a pop-up menu of the browser may be running its own event
    // loop (a message box, a file dialog, a page's menu). Closing the window
    // under it would delete what its caller still holds, so the menus and
    // the dialog are closed first and the window once that loop has
    // returned.
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* modal = QApplication::activeModalWidget();
    if (popup) {
        // The innermost first: a menu may be open over a dialog.
        for (QWidget* open = popup; open;) {
            open->close();
            QWidget* next = QApplication::activePopupWidget();
            open = next == open ? nullptr : next;
        }
    } else if (modal) {
        if (modal == run->asked) {
            // Asked once, it stayed (a box that turns its close away): it
            // goes as its Cancel would, and the close goes on.
            appGlobals().gErrorLog.AddLog(QStringLiteral("Close request\ta dialog stayed open: taken down\t")
                                              + modal->windowTitle().left(100),
                                          true);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->hide();
        } else {
            modal->close();
        }
        run->asked = modal;
    } else if (!run->inClose) {
        run->inClose = true;
        const bool closed = run->main->close();
        run->inClose = false;
        if (closed)
            return;
    }
    // Again until the window is closed: a close that was turned away is
    // taken up once more, and boxes opened inside it are closed.
    if (run->main)
        QTimer::singleShot(kCloseStepMs, run->main.data(), [run] { closeStep(run); });
}

} // namespace

void CloseMainWindowWithoutQuestion(MDIFrmMain& main)
{
    main.gIsUnload = 1;
    // From now on no page opens a box of its own (nor a download's
    // question): each is answered at once, so that a page opening one after
    // the other cannot hold the close.
    webctl::SetPageBoxesRefused(true);
    static const char kClosing[] = "corvaneClosingWithoutQuestion";
    if (main.property(kClosing).toBool())
        return;
    main.setProperty(kClosing, true);
    auto run = std::make_shared<CloseRun>();
    run->main = &main;
    closeStep(run);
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

Qt::WindowStates StateToShowIn(Qt::WindowStates now, bool hidden, std::optional<Qt::WindowStates> beforeHide)
{
    const Qt::WindowStates state = hidden && beforeHide ? *beforeHide : now;
    return state & ~(Qt::WindowMinimized | Qt::WindowActive);
}

int32_t StoredWindowState(Qt::WindowStates now, bool hidden, std::optional<Qt::WindowStates> beforeHide)
{
    const bool putAway = hidden || (beforeHide && (now & Qt::WindowMinimized));
    const Qt::WindowStates state = putAway ? StateToShowIn(now, hidden, beforeHide) : now;
    if (state & Qt::WindowMinimized)
        return 1;
    return state & Qt::WindowMaximized ? 2 : 0;
}
