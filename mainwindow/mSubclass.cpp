/*
 * Event filters take the place of window procedures here: one shared object watches the main
 * window, another the address box, and one per container watches the drop-down lists. The
 * main-window filter translates events and menu messages into calls on the window's IMainForm
 * members or on the owner-draw menu manager, each run through SkipOnFailure under its own name.
 * The list filter writes gAddrComboDropped, and the address-box filter reads it to decide on the
 * wheel, so the container has to be hooked for that flag to follow the lists. Hooking moves a
 * shared filter from its old window to the new one.
 */
#include "mainwindow/mSubclass.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "mainstate/IMainForm.h"
#include "platform/AppError.h"
#include "platform/hotkey.h"
#include "platform/menu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace {

class MainWindowProc : public QObject {
public:
    QPointer<QWidget> window;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == window)
            route(e);
        return false; // every message goes on to the window
    }

private:
    void route(QEvent* e)
    {
        // A hooked window that is no IMainForm gets no routing at all, not even for owner-drawn
        // menus.
        auto* form = dynamic_cast<IMainForm*>(window.data());
        if (!form)
            return;
        AppGlobals& g = appGlobals();
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            SkipOnFailure(QStringLiteral("SubCls_MoveSize"), [form] { form->SubCls_MoveSize(); });
            return;
        case QEvent::ActivationChange: {
            const bool minimised = window->windowState() & Qt::WindowMinimized;
            // The event is put back into WM_ACTIVATE form: active gives 1, active but minimised
            // gives 1 in both words (0x10001), inactive gives 0. Only the first passes
            // IsWindowActivation, so ActiveMe does not run for a window still minimised.
            const quintptr wParam = window->isActiveWindow() ? MAKELONG(1, minimised ? 1 : 0) : 0;
            g.gMainWindowActive = IsWindowActivation(wParam);
            if (g.gMainWindowActive)
                SkipOnFailure(QStringLiteral("ActiveMe"), [form] { form->ActiveMe(); });
            return;
        }
        case QEvent::ApplicationPaletteChange:
        case QEvent::ThemeChange:
            SkipOnFailure(QStringLiteral("UpdateButtonColor"), [form] { form->UpdateButtonColor(); });
            return;
        default:
            break;
        }
        if (e->type() == hotkey::HotKeyEvent::eventType()) {
            // WM_HOTKEY, whatever its id: the window comes back.
            SkipOnFailure(QStringLiteral("ShowMe"), [form] { form->ShowMe(true); });
            return;
        }
        if (e->type() != MenuMessageEvent::eventType())
            return;
        auto* m = static_cast<MenuMessageEvent*>(e);
        switch (m->message) {
        case MenuMessageEvent::WM_DRAWITEM:
            if (m->draw()->CtlType == ODT_MENU)
                SkipOnFailure(QStringLiteral("On_WM_DRAWITEM"), [m] {
                    // The call stands left of the || so that it runs even when handled is already
                    // set, and an earlier true is kept whatever it returns.
                    if (cODMenus* od = uikitGlobals().gODMenus.get())
                        m->handled = od->On_WM_DRAWITEM(m->draw()) || m->handled;
                });
            return;
        case MenuMessageEvent::WM_MEASUREITEM:
            if (m->measure()->CtlType == ODT_MENU)
                SkipOnFailure(QStringLiteral("On_WM_MEASUREITEM"), [m] {
                    if (cODMenus* od = uikitGlobals().gODMenus.get())
                        m->handled = od->On_WM_MEASUREITEM(m->measure()) || m->handled;
                });
            return;
        case MenuMessageEvent::WM_COMMAND:
            if (LOWORD(m->wParam) == 0)
                return;
            // The item chosen is the item last highlighted: its menu is the
            // menu of the last selection, also when the choice came from the
            // keyboard without a highlight the menu reported.
            if (HIWORD(m->wParam) == 0 && m->menu != 0)
                g.gLastMenuSelect = m->menu;
            SkipOnFailure(QStringLiteral("SubCls_WM_COMMAND"), [form, m] { form->SubCls_WM_COMMAND(m->wParam); });
            return;
        case MenuMessageEvent::WM_INITMENUPOPUP:
            SkipOnFailure(QStringLiteral("SubCls_INITMENUPOPUP"), [form, m] { form->SubCls_INITMENUPOPUP(HMENU(m->wParam)); });
            return;
        case MenuMessageEvent::WM_MENUSELECT:
            if (m->lParam != 0)
                g.gLastMenuSelect = HMENU(m->lParam);
            SkipOnFailure(QStringLiteral("SubCls_MENUSELECT"), [form, m] { form->SubCls_MENUSELECT(m->wParam, m->lParam); });
            return;
        default:
            return;
        }
    }
};

MainWindowProc& mainProc()
{
    static MainWindowProc* proc = new MainWindowProc; // lives for the run
    return *proc;
}

// The width the list button of a combo box and a menu-bar button take.
int menuButtonWidth() { return MenuLineHeight(); }

class AddressComboWndProc : public QObject {
public:
    QPointer<QComboBox> combo;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != combo)
            return false;
        switch (e->type()) {
        // The filter sees the event before the box does, and the box may lay its edit field out
        // again while handling it. Paint is in the list so that the margins come back afterwards.
        case QEvent::Paint:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            placeEdit();
            return false;
        case QEvent::Wheel:
            // The wheel does not change the address while the list is
            // closed; with the list open it walks the list.
            return !appGlobals().gAddrComboDropped;
        default:
            return false;
        }
    }

private:
    void placeEdit()
    {
        // Null when the box is not editable; there is no field to place then.
        QLineEdit* edit = combo->lineEdit();
        if (!edit)
            return;
        const QRect r = AddressEditRect(combo->rect(), menuButtonWidth());
        if (edit->geometry() != r)
            edit->setGeometry(r);
    }
};

AddressComboWndProc& comboProc()
{
    static AddressComboWndProc* proc = new AddressComboWndProc;
    return *proc;
}

// Watches the drop-down lists of the combo boxes of one container.
class AddressComboParentWndProc : public QObject {
public:
    explicit AddressComboParentWndProc(QObject* parent) : QObject(parent) {}

protected:
    // The sender is not looked at: the list of any box in the container moves the one shared flag.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            appGlobals().gAddrComboDropped = true; // the list opened
        else if (e->type() == QEvent::Hide)
            appGlobals().gAddrComboDropped = false; // the list closed
        return false;
    }
};

} // namespace

bool IsWindowActivation(quintptr wParam) { return wParam == 1 || wParam == 2; }

QRect AddressEditRect(const QRect& client, int m)
{
    // QRect::right() is left + width - 1, hence the + 1. A box of 200 by 24 at the origin with m =
    // 18 gives left 20, top 3, width 162 and height 18, leaving 18 pixels at the right and 3 at
    // the bottom.
    return QRect(client.left() + m + 2, client.top() + 3, client.right() + 1 - 2 * m - 2, client.bottom() + 1 - 6);
}

void HookMainWindow(QWidget* window)
{
    MainWindowProc& proc = mainProc();
    if (proc.window)
        proc.window->removeEventFilter(&proc);
    proc.window = window;
    if (window)
        window->installEventFilter(&proc);
}

void UnhookMainWindow(QWidget* window)
{
    MainWindowProc& proc = mainProc();
    if (window)
        window->removeEventFilter(&proc);
    // Unhooking a window that has since been replaced must not make the filter forget the current
    // one.
    if (proc.window == window)
        proc.window = nullptr;
}

void HookAddressCombo(QComboBox* combo)
{
    AddressComboWndProc& proc = comboProc();
    if (proc.combo)
        proc.combo->removeEventFilter(&proc);
    proc.combo = combo;
    if (combo) {
        combo->installEventFilter(&proc);
        // The repaint brings a Paint event, which places the edit field without waiting for a
        // resize.
        combo->update();
    }
}

void UnhookAddressCombo(QComboBox* combo)
{
    AddressComboWndProc& proc = comboProc();
    if (combo)
        combo->removeEventFilter(&proc);
    if (proc.combo == combo)
        proc.combo = nullptr;
}

void HookAddressComboParent(QWidget* parent)
{
    if (!parent)
        return;
    // The container owns the filter and deletes it. Only boxes present now are found, at any
    // depth; one added later is not followed.
    auto* proc = new AddressComboParentWndProc(parent);
    for (QComboBox* box : parent->findChildren<QComboBox*>()) {
        // The list's window (made here when the box has not made it yet).
        if (QWidget* list = box->view()->parentWidget())
            list->installEventFilter(proc);
    }
}
