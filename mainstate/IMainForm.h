// What the other windows of the program ask of the main window. The main
// window (MDIFrmMain) implements it; tests of the page host implement a
// double of it. Everything runs on the GUI thread.
#pragma once
#include "platform/SaveResult.h"
#include "platform/menu.h"

#include <QPixmap>
#include <QString>

class CmnRebar;
class QComboBox;
class QWidget;
class cButtonBar;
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

    // What the favourites, the input handlers and the options ask of the
    // main window. A double that has no use for one keeps the empty default.
    // The main window itself: the owner of the dialogs, menus and tool
    // windows the features show for it.
    virtual QWidget* hWnd() { return nullptr; }

    // Pages, tabs and the address box.
    // Makes the page whose tab stands before (false) or after (true) the
    // current one current.
    virtual void NextLastTab(bool movenext) {}
    // Closes the page in that slot (0: the current page), or the selected
    // tabs while any are selected.
    virtual void ClosePage(int index) {}
    virtual void CloseAllTabs() {}
    // Opens url (the address box text when empty) in the current page, or in
    // a new one when newtab is set or no page is open (newtab then set);
    // AddList also adds it to the typed-address list.
    virtual void OpenAddressUrl(bool& newtab, bool AddList, QString& url) {}
    // Refills the address box's list from the typed-address history.
    virtual void RefreshAddbarUrl() {}
    // The tab strip, null while it does not exist; the tab size and the close
    // box switch given to it again.
    virtual cButtonBar* TabBar() const { return nullptr; }
    virtual void ApplyTabButtonSize() {}

    // Search box and the go menu's search addresses.
    // Searches sKey (the box text when empty) with engine nIndex; an index
    // outside the engines or an engine without an address opens nothing.
    virtual void OpenSearchPage(int& nIndex, const QString& sKey) {}
    virtual void LoadSearchurlMenu() {}
    virtual void RemoveSearchurlMenu() {}

    // Favourites and the side panel.
    // Reads the favourites again (level 1 also resolves the favourites
    // folder anew).
    virtual void RefreshFavorite(int level) {}
    // Opens a favourite and counts it among the frequently visited ones.
    virtual void ClickFavorite(const QString& title, const QString& url) {}
    // The band the side panel shows (0: hidden); setting 0 hides the panel.
    virtual int ShowFavorite() const { return 0; }
    virtual void setShowFavorite(int panel) {}
    // The holder of the panel's toolbar and tree.
    virtual QWidget* pctHoldFavorite() const { return nullptr; }
    // Stretches the panel toolbar's gap button for a panel content that wide
    // (pixels), docked or floating.
    virtual void FitSidebarToolbar(int holderWidth, bool floating) {}
    // The parent of the plug-ins' side bands, null while there is none.
    virtual QWidget* SideBandParentHwnd() const { return nullptr; }

    // Bars, the options dialog and the proxy.
    // The main rebar, which carries the plug-ins' tool bands; null while it
    // does not exist.
    virtual CmnRebar* m_cRebar() const { return nullptr; }
    // Button 112 of the main toolbar, which opens the options dialog.
    virtual void EnableOptionButton(bool nEnabled) {}
    // Shows or hides the hide-to-tray strip as [Visual] IsHideVi wants it.
    virtual void ApplyTitleButtonVisibility() {}
    // After the options changed the proxy list: the proxy menu again, the
    // setting in force and the list saved; what the save did.
    virtual SaveResult ApplyProxyChange() = 0;

    // Public fields of the main window.
    int gIsUnload = 0;
    // The side panel docked (1) or floating (0), as its toggle stands.
    int gSidebarDocked = 1;
    // Width of the side-panel toolbar in twips.
    int gSidebarToolbarWidth = 0;
};
