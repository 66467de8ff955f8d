// What the other windows of the program ask of the main window. The main
// window (MDIFrmMain) implements it; tests of the page host implement a
// double of it. Everything runs on the GUI thread.
#pragma once
#include "platform/menu.h"

#include <QPixmap>
#include <QString>

class QComboBox;
class QWidget;
class frmBrowser;

// The two toolbar operations other windows use: enable a button by id, and
// set a button's checked state by id. A button that does not exist is left
// alone.
class IToolbarButtons {
public:
    virtual ~IToolbarButtons() = default;
    virtual void EnableButton(int id, bool enable) = 0;
    virtual void SetButtonChecked(int id, bool checked) = 0;
};

class IMainForm {
public:
    virtual ~IMainForm() = default;

    // Pages and tabs.
    // The slot (1..60) of the new page, 0 when refused (60 pages open: the
    // user is told). nForm: an existing page window to place, or null to
    // create one for newUrl.
    virtual int NewWebbrowser(const QString& newUrl, frmBrowser** nForm, bool& nNewWinodwInBack,
                              bool nEnableNewInBack, int nTabIndex, bool noNavigate) = 0;
    virtual void UnloadBrowser(int slot) = 0;
    virtual void CheckTab(int tabPosition) = 0;
    // Enables the focus timer that gives the active page the keyboard focus.
    virtual void ActiveMe() = 0;
    // The window that holds the page windows.
    virtual QWidget* hMDIClient() = 0;

    // Address box, caption, status and progress.
    virtual QComboBox* cmbAdd() = 0;
    virtual QComboBox* cmbSearch() = 0;
    // Puts the text into the address box unless the user is editing it.
    virtual void LocationURLText(const QString& text) = 0;
    // Trims the title (also in the caller's variable) and shows
    // "<title> - <program title>", or the program title alone.
    virtual void ChangeCaption(QString& title) = 0;
    virtual void ChangeStatusText(const QString& text, int panel) = 0;
    virtual void DrawURLIco() = 0;
    // The box the active page draws its load progress in.
    virtual QWidget* Pct_progress() = 0;
    // The best image of an icon file, or a null pixmap (a file with no usable
    // image is deleted).
    virtual QPixmap GetTrueIco(const QString& path) = 0;

    // Toolbars: null while the bar does not exist.
    virtual IToolbarButtons* m_cTbrMain() = 0;
    virtual IToolbarButtons* m_cTbrSmall() = 0;
    virtual void SetTbrBtnState_AutoPvntPop(int nValue) = 0;
    virtual void UpdateButtonColor() = 0;

    // Shows the quick-options menu at a screen point.
    virtual void PopPageRuleMenu(int x, int y) = 0;
    // Shows the collection board (modeless, owned by the main window) and
    // adds the text as a new tab of it.
    virtual void CollectBoardAddTab(const QString& text) {}

    // What the main window procedure (the window's subclassing) hands on.
    // A window that has no use for a message keeps the empty default.
    // Moves and sizes of the frame.
    virtual void SubCls_MoveSize() {}
    // A command: wParam's low word is the id, its high word 0 for a menu
    // and 1 for an accelerator key.
    virtual void SubCls_WM_COMMAND(quintptr wParam) {}
    // A pop-up menu is about to open.
    virtual void SubCls_INITMENUPOPUP(HMENU menu) {}
    // An item was highlighted (lParam: its menu), or the menus closed.
    virtual void SubCls_MENUSELECT(quintptr wParam, qintptr lParam) {}
    // Shows the window again from the tray (true) or hides it there.
    virtual void ShowMe(bool show) {}
    // The keyboard handler of the menu bar and the window's own shortcut
    // keys (key code, key data): non-zero when it used the key up.
    virtual int DropMenu_KeyDown(int KeyCode, qint64 lParam) { return 0; }
    virtual int DropMenu_KeyUp(int KeyCode, qint64 lParam) { return 0; }

    // Public fields of the main window.
    int gIsUnload = 0;
};
