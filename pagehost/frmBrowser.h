// The window of one page: an MDI child of the main window, one per tab. It
// owns the page's control host (vCWebMe) and the browser control the host
// creates (webMe), handles the control's events, and offers the page's
// operations to the rest of the program: navigation and history, state and
// activation, page rules and the URL filter, download control, pop-up
// blocking with its notice bar.
//
// Life: constructed (settings from the program-wide switches) → Load()
// (control created, on "about:blank") → given a slot and an address by the
// main window → activated any number of times → closed (closeEvent) →
// destroyed.
#pragma once
#include "pagehost/cScaleWebImage.h"
#include "pagehost/cWebBrowser.h"
#include "pagehost/mPageContent.h"
#include "pagehost/mPageDecisions.h"

#include "platform/SaveResult.h"
#include "platform/gdi.h"
#include "platform/hook.h"
#include "platform/menu.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class DataObjectWB;
class QPushButton;
class QTimer;
class QMdiSubWindow;
class cPopMenu;

// The settings a page opened for a script's new window takes from its opener.
struct OpenerSettings {
    int DownloadWord = 0x70;
    int PopupLevel = 0;
    int TagIndex = 0;
};

class frmBrowser : public QWidget {
    Q_OBJECT
public:
    explicit frmBrowser(QWidget* parent = nullptr);
    ~frmBrowser() override;

    // Creates the control host and the control and starts on "about:blank".
    // A failure is thrown to the caller; the page window then has no control.
    void Load();
    // Registers the frame-agent operations of page windows (once, before
    // the first control exists).
    static void RegisterPageOperations();

    // ---- Public variables ----
    double nTimer = 0;       // time of the last user input, seconds since midnight
    int mPvnPop = 0;         // pop-up filter level 0..3
    bool mCanBack = false;
    bool mCanForward = false;
    int tagIndex = 0;        // slot in gPages, 0 while none
    int IsAllOpenNew = 0;    // 1: every link opens in a new page
    bool newInSelfScript = false;
    bool NoActive = false;
    int SSLErrorProblem = 0;
    int BlockWebDialog = 1;

    webctl::WebBrowserControl* webMe() const { return m_webMe; }
    cWebBrowser* vCWebMe() const { return m_vCWebMe.get(); }
    QPushButton* cmdInfo() const { return m_cmdInfo; }
    QPushButton* cmdScale() const { return m_cmdScale; }
    // The image-page object of the current image page, null before one.
    cScaleWebImage* ScaleImage() const { return m_scaleImage.get(); }
    // The window the page sits in on the MDI area (this window outside one).
    QWidget* FrameWindow();

    // ---- Pop-up blocking and the notice bar ----
    void cmdInfo_Click();
    void cmdInfo_MouseDown(int Button, int Shift, int X, int Y);
    void PlaySound(const QString& strSound);
    // The addresses this page blocked, oldest first, each once.
    QStringList BlockedUrls() const { return m_blockedUrls; }

    // ---- Progress ----
    void Refresh_ProgressChange(int Progress, int ProgressMax);
    // The progress box shows this page's load again when it is the active
    // page and still loading: the engine reports progress only when it
    // changes, so a page that stalls would otherwise keep the box hidden
    // after a switch of pages hid it.
    void ShowLastProgress();
    // Whether the box is this page's: it is the active page and loading.
    bool ShowsProgressBox() const;

    // ---- State ----
    void BackAndForwardState();
    void FormActive();
    void callGo(int step);
    void RefreshWeb();
    // The innermost frame of the page whose visible area holds the screen
    // point (x, y): `found` gets "" for the page itself, a reference to the
    // frame's document for a frame (its path, "0.1" the second frame of the
    // first frame, and the document's name: what is sent with it reaches
    // that document or nothing, wherever the page moves its frames), or a
    // null string when the point lies outside the page. It runs once, later
    // (the frames answer asynchronously); not at all when the page window
    // goes first.
    void FindFrameFromPoint(int x, int y, std::function<void(const QString& framePath)> found);
    QString GetWebUrl() const { return m_currentAddress; }
    QString GetWebTitle() const { return m_pageTitle; }
    // The address of the page: the one it shows, or the one it is loading
    // when none has arrived yet (a page just opened); empty when there is
    // none.
    QString PageAddress() const;

    // ---- Download control ----
    // Prepares this page as the window of a script's new window: takes the
    // opener's settings and a slot right after the opener's tab; returns the
    // control that shows the new window.
    webctl::WebBrowserControl* IniNewWeb(bool nAutoCanNew, int& nPreIndex, const OpenerSettings& lptPage);
    bool DL_Image() const { return m_dl.Image; }
    void setDL_Image(bool v);
    bool DL_BgSound() const { return m_dl.BgSound; }
    void setDL_BgSound(bool v);
    bool DL_Video() const { return m_dl.Video; }
    void setDL_Video(bool v);
    bool DL_Script() const { return m_dl.Script; }
    void setDL_Script(bool v);
    bool DL_ActiveX() const { return m_dl.ActiveX; }
    void setDL_ActiveX(bool v);
    bool DL_JavaApplet() const { return m_dl.JavaApplet; }
    void setDL_JavaApplet(bool v);
    bool Dl_DlActiveX() const { return m_dl.DlActiveX; }
    void setDl_DlActiveX(bool v);
    // All seven switches of this page and of the program (which new pages
    // start from) on or off.
    void Dl_EnableAll(bool nAll);
    int DownloadWord() const { return m_downloadWord; }

    // ---- Page rules and URL filter ----
    void AddToUrlFilter();

    // ---- Content filters (the page and every frame) ----
    // Absolutely positioned div, span and img boxes disappear, emptied, at
    // their first move.
    void NoShowFloat(std::function<void()> done = {});
    // Object elements and embedded Flash movies (".swf") are removed; a
    // failure stops the walk of that document and goes to the error log.
    void NoShowObject(std::function<void()> done = {});
    // The document's and body's handlers of mouse buttons, the context menu,
    // selection and dragging are removed. `done` runs once the frames are done.
    void ClearMouseLimit(std::function<void()> done = {});
    // The filters' frame-agent operations (once, before the first control).
    static void RegisterFilterOperations();

    // ---- Navigation and page commands ----
    // Loads an address: page rules first (nExe: an outside-program rule may
    // take it), then the control; PostData is sent as a form post in code
    // page 936. An empty or "javascript:" address does nothing.
    void Navigate(const QString& URL, bool nExe = false, const QString& PostData = QString());
    bool LogConnect();
    void WebGo(int nStep);
    void SetHistoryButton(int flags, cPopMenu& vPMnu);
    void SaveWeb();
    // Saves the page as a picture file (format from the extension): the part
    // it shows (bView true) or the whole page. The picture is taken once the
    // page has drawn itself, after the call returns; when nothing could be
    // captured the user is told.
    void SaveWebAsPic(const QString& FileString, bool bView);
    int WebFontSize() const;
    void setWebFontSize(int lWebFontSize);
    void ChangeWebFontSize();
    // Shows the page's source in a new page right after this one.
    void ViewSource();
    // Adds the current page to the favourites through the add-favourite
    // dialog, starting in the favourites folder of the settings with the
    // page title made fit for a file name.
    void AddToFavorite();
    // The same; both arguments are ignored.
    void AddFavorite(const QString& vUrl, const QString& vTitle);
    void SetPageZoom(float nSize);

    // ---- Keyword highlighting and find in page ----
    // IsLight true: marks every occurrence of the word (CR LF pairs removed,
    // blanks trimmed; case ignored unless IsCase is 1, whole words only when
    // IsMatchHW is 1) with a yellow background in the page and all its
    // frames; false: removes that marking from occurrences spelled as the
    // word, in upper case or in lower case. The frames do the work after the
    // call returns.
    void HightLight(const QString& nStr, const bool& IsLight, int IsCase = 0, int IsMatchHW = 0);
    // Selects the next occurrence of the word across the page and its
    // frames; at the end tells the user "文档搜索完毕" and starts again at the
    // top next time. `done` (for tests) gets whether a match was selected.
    void FindWord(const QString& nWord, std::function<void(bool found)> done = {});
    const pagehost::FindState& FindStateNow() const { return m_find; }

    // ---- Encoding menu, go-up menu and document-window commands ----
    // A new copy of the page's encoding menu, the current encoding checked
    // and the "more" item greyed; the caller owns the handle. 0 without a
    // control.
    HMENU GetEncodingMenu() const;
    void ShowEncodeMenu(int x, int y);
    // Hands a command id to the page's document; it is carried out later,
    // from the event queue (encodings, view source, add to favourites, print
    // and print preview). Nothing happens when the page has no control.
    void InvokeShellDocObjCommand(const int& nID);
    void InvokeIEServerCommand(const int& nID);
    void ShowGoUpMenu(int x, int y);
    // The addresses the go-up menu offers for the current address.
    QStringList GoUpList() const;
    // The go-up menu's addresses; none when nothing is above the page (the
    // menu then shows "(空)"), an empty list when the menu has no item.
    std::optional<QStringList> GoUpItems() const;

    // ---- Scripts, scrolling, focus and page services ----
    // Runs a script as the page's own scripts run: nRunType 1 in the page and
    // every frame, 2 in the frame under the mouse cursor, else in the page
    // only. Only JavaScript runs; another language is logged and skipped.
    void RunScript(const QString& nScript, const QString& nLanguage, const int& nRunType);
    // Runs the script in one frame ("" the page itself); newInSelfScript is
    // true until the engine reports the script's run over in that frame.
    void RunScript2(const QString& nScript, const QString& nLanguage, const QString& nWin = QString());
    // Scrolls the frame under the mouse cursor one screen less 20 pixels down
    // (true) or up.
    void ScrollPage(bool ScrollDown);
    // Scrolls one frame of the page ("" the page itself, as FindFrameFromPoint
    // names frames) by x and y pixels.
    void ScrollFrameBy(const QString& framePath, int x, int y);
    // While the main window is active: true gives the page the keyboard focus
    // (focus marker 101) and refreshes its tab; false takes the focus away.
    void ActiveMe(const bool& fActive);
    bool HaveSetRect() const { return mSetWidth > 0 && mSetHeight > 0; }
    int GetSetWinWidth();
    int GetSetWinHeight();

    // Lays the notice bar, the fit button and the control out.
    void LayoutPage();

    // ---- Control events ----
    void webme_BeforeNavigate2(webctl::WebBrowserControl* pDisp, const QString& URL, int Flags,
                               const QByteArray& PostData, bool& Cancel);
    void webMe_CommandStateChange(int Command, bool Enable);
    void webMe_DocumentComplete(webctl::WebBrowserControl* pDisp, const QString& URL);
    // A frame loaded its document after the page's document completed: the
    // content filters switched on to run by themselves reach it too.
    void webMe_FrameDocumentComplete();
    // The image-page test of a completed top-level document, and the new
    // image-page object when it is one.
    void TestImagePage();
    void webme_NavigateComplete2(webctl::WebBrowserControl* pDisp, const QString& URL);
    void webme_NavigateStopped(webctl::WebBrowserControl* pDisp);
    void webme_NewWindow2(webctl::WebBrowserControl*& ppDisp, bool& Cancel, bool userInitiated,
                          const QString& requestedUrl);
    void webme_ProgressChange(int Progress, int ProgressMax);
    void webme_StatusTextChange(const QString& Text);
    void webme_TitleChange(const QString& Text);
    void webMe_WindowClosing(bool& Cancel);

    // ---- Site icons ----
    // A download of the page completed: the icon fetch is marked due when
    // the cached icon of the page's host is missing, invalid or old, and the
    // tab takes the cached icon.
    void webMe_DownloadComplete();
    // Every second: starts the icon fetcher for a due fetch.
    void Timer1_Timer();
    // The tab's (and, for the current page, the address box's) site icon
    // from the cache, or the plain page icon.
    void SetTabSiteIcon();
    // The icon address the page's head declares (ChooseIconLink), given to
    // `found` later; empty without one.
    void FindIconLink(std::function<void(const QString&)> found);
    QTimer* Timer1() const { return m_Timer1; }
    gdi::PictureRef SiteIcon() const { return m_siteIcon; }

    // ---- Drag and drop on the page ----
    // Called by the page's drop target for drags the control refuses (x, y
    // on the screen; Effect: DROPEFFECT_* bits).
    void OLEDrag_OLEDragDrop(DataObjectWB& Data, int KeyState, int x, int y, int& Effect);
    void OLEDrag_OLEDragEnter(DataObjectWB& Data, int KeyState, int x, int y, int& Effect);
    // The text selected in the page.
    QString GetSelection() const;
    void OLEDrag_OLEDragOver(DataObjectWB& Data, int KeyState, int x, int y, int& Effect);

    // ---- Host events ----
    void vCWebMe_KeyDown(int& KeyCode, int& Shift);
    void vCWebMe_SSLError(int dwProblem);
    void vCWebMe_TranslateURL(QString& url);
    // Ctrl+right-click (menu kinds below 10): the program's element menu in
    // place of the control's; otherwise the control's own menu.
    void vCWebMe_ShowContextMenu(int ItemType, int x, int y, const webctl::ContextMenuInfo& HTMLElement,
                                 bool& handled);
    void vCWebMe_GotFocus(bool& bFocus);
    void vCWebMe_TabNoFocus(bool& bForward);

    // A key message the message hook routes to this page: true when the
    // page's control consumed it. A key for a page that is closing is
    // dropped (true).
    bool TranslateAccelerator(hook::MSG* mMsg);

    // The element menu's commands, in menu order.
    static constexpr int kElementMenuFirstId = 101;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives freed memory back to the system once the pages have been quiet
    // for a moment, when the settings ask for it.
    static void TrimMemoryIfAsked();
    // Window subclass: the MDI frame's activation makes this page the active
    // page; a press on it brings it to the top.
    void HookBrowserForm();
    void UnhookBrowserForm();
    void attachFrame();

    void Form_QueryUnload();
    void InitPageSettings();
    void UpdateDownloadFlags();
    void applyDownloadSwitch();
    void InheritOpenerSettings(const OpenerSettings& record);
    int ApplyPageRule(const QString& address, bool apply, int kind);
    void UpdateTabCaption();
    // The add-favourite dialog and the favourite's file; a cancelled dialog
    // writes nothing and is no failure.
    SaveResult ShowAddFavDialog(const QString& folder, const QString& title, const QString& address);
    bool OpenLinkInNewPage(webctl::WebBrowserControl* pDisp, const QString& address, int flags,
                           const QByteArray& postData);
    // Sets the document's text font to [Visual] Font (nothing when it is
    // empty), in every frame of the page.
    void ApplyDocumentFont(webctl::WebBrowserControl* pDisp);
    // The same for the text tools (highlighting, find in page).
    static void RegisterContentOperations();
    void DoDocumentCommand(int nID);
    // Runs a script in one frame, or in every frame when none is given.
    void RunInFrames(const QString& nScript, const QString& nLanguage, const std::optional<QString>& frame);
    void ShowBlockedNotice();
    void RememberBlockedUrl(const QString& address);
    void BlockNewWindow(const QString& address, bool& Cancel);
    bool isActivePage() const;
    // Menus of the page are owned by the main window when there is one.
    QWidget* menuOwner();
    // The innermost frame under a screen point: as FindFrameFromPoint names
    // it (null outside the page), and the point in that frame's viewport
    // (CSS pixels).
    void frameAtScreenPoint(int x, int y, std::function<void(const QString& path, QPointF local)> found);
    // Shows the element menu for the element kept under `token` (null: no
    // element) and runs the chosen command on it, in the document that keeps
    // it and nowhere else. frameAddress: the address of that document.
    void ShowElementMenu(const QString& token, const QString& frameAddress, int x, int y);
    void logFailure(const QString& label, const QString& description);
    // Opens an address dropped on the page here.
    void openDropped(const QString& address);

    std::unique_ptr<cWebBrowser> m_vCWebMe;
    QPointer<webctl::WebBrowserControl> m_webMe;
    QPushButton* m_cmdInfo = nullptr;
    QPushButton* m_cmdScale = nullptr;
    QPointer<QMdiSubWindow> m_frame;
    bool m_hooked = false;

    bool mClosing = false;
    bool mLoaded = false;
    bool m_firstNavigation = true;
    bool m_userOpened = true;
    bool m_navigationStarted = false;
    bool m_initialBlankPending = false;
    int m_loadStage = -1;
    // The last progress the control reported while loading; -1 once over.
    int m_lastProgress = -1;
    int m_lastProgressMax = 0;
    bool m_imagePage = false;
    // The fit button's object of an image page (a new one per image page).
    std::unique_ptr<cScaleWebImage> m_scaleImage;
    QString m_currentAddress;
    QString m_pageTitle;
    QString m_translatedAddress;
    QStringList m_blockedUrls;
    // Pop-ups blocked since the page's current document was committed.
    static constexpr int kMaxBlockedPerDocument = 10;
    int m_blockedInDocument = 0;
    // Counts the program's script runs: only the latest clears newInSelfScript.
    quint64 m_scriptRun = 0;
    // The automatic filters run for late frames: one run at a time, and one
    // more when frames loaded meanwhile.
    void runLateFrameFilters();
    bool m_lateFiltersRunning = false;
    bool m_lateFiltersAgain = false;
    gdi::PictureRef m_siteIcon;
    QTimer* m_Timer1 = nullptr;
    bool m_iconFetchPending = false;
    QString m_iconPageAddress;
    QString m_lastFetchAddress;
    QString m_siteHost;
    QString m_lastIconFile;
    static void RegisterIconOperations();
    // The icon fetcher has written the host's icon file: every page of that
    // host shows it now, not only at its next download.
    static void ShowFetchedSiteIcon(const QString& host);
    int m_openerSlot = 0;
    bool m_travelLog = false;

    pagehost::DownloadSwitches m_dl;
    int m_downloadWord = 0x70;
    int mSetWidth = -1;
    int mSetHeight = -1;
    QStringList m_floaterTags;
    pagehost::FindState m_find;
};
