// WebBrowserControl: the browser control the page host embeds, shaped after the
// WebBrowser control's interface (IWebBrowser2 calls, its events, the host
// callbacks of IDocHostUIHandler/IDocHostShowUI and the ambient properties)
// and built on the engine's view and page.
//
// Events are Qt signals with the control's event names and arguments. Events
// that ask for an answer carry it by reference (Cancel, ppDisp): connect them
// with a direct connection (the default between objects of the GUI thread) and
// answer in the slot; the control reads the answer when the signal returns.
// The host callbacks are answered the same way, synchronously, through the
// WebBrowserHost interface given with SetClientSite.
//
// The download-control word (ambient property DISPID_AMBIENT_DLCONTROL) is
// applied to the page's settings and to a request filter of this page, which
// also refuses every network address while working offline (webctl.h). The
// program-wide URL filter judges new windows only, in the page window.
//
// Document work runs in the frame agent (webctl_FrameAgent.h) through
// RunAgent; nothing here waits for the page in a nested event loop.
#pragma once
#include <QPageLayout>
#include "platform/webctl.h"
#include "platform/webctl_DropTarget.h"
#include "platform/webctl_FrameAgent.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QPrinter;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWebEngineNewWindowRequest;

namespace webctl {

class ControlPage;
class ControlView;
class RequestFilter;

// How long a closed control's page is kept for a download it may still hand
// over (10 s). Tests that need a download to arrive after its page has gone
// shorten it. Answers the time it replaces.
int SetRetiredPageKeepMs(int ms);

// What lies under the pointer when the context menu is asked for.
struct ContextMenuInfo {
    int kind = CONTEXT_MENU_DEFAULT; // CONTEXT_MENU_*
    QPoint screenPos;                // screen coordinates
    QPoint pagePos;                  // coordinates in the page's view
    QUrl linkUrl;
    QString linkText;
    QUrl mediaUrl;
    QString selectedText;
    bool editable = false;
};

// What the control proposes when it asks for a file to save to.
struct SaveFileProposal {
    QString title;     // the dialog's title
    QString filter;    // pairs of a description and a pattern, "|"-separated
    QString name;      // the proposed name, without a folder; may hold any character
    QString extension; // added to a name typed without one
};

// The host side of the control: the questions the control asks its client
// site. Every method has the answer of a host that does not care.
class WebBrowserHost {
public:
    virtual ~WebBrowserHost() = default;

    // Ambient property by dispatch id (DISPID_AMBIENT_*); an invalid QVariant
    // when the host has no such property (the control then uses its own
    // default).
    virtual QVariant GetAmbientProperty(int dispid) { return {}; }

    // The control is about to show its context menu; true = handled, the
    // control shows none of its own.
    virtual bool ShowContextMenu(const ContextMenuInfo& info) { return false; }

    // A key message the program offers the control for translation (see
    // WebBrowserControl::TranslateAccelerator); true = consumed.
    virtual bool TranslateAccelerator(const QKeyEvent& key) { return false; }

    // An address is about to be navigated to (also for a new window); the
    // host may change it in place.
    virtual void TranslateUrl(QString& url) {}

    // A page message box (alert, confirm): `type` holds MB_* flags. Return
    // true and set `result` (IDOK, IDCANCEL) when the host showed it; false
    // lets the control show its own.
    virtual bool ShowMessage(const QString& text, const QString& caption, int type, int& result) { return false; }

    // A page's prompt(): `value` holds the page's default text on entry and
    // the text given on return. Return true when the host asked the user,
    // with `accepted` false when the user cancelled; false lets the control
    // ask with a dialog of its own.
    virtual bool ShowPrompt(const QString& text, QString& value, bool& accepted) { return false; }

    // The drop target for drags over the page, asked when the control is
    // sited: null keeps the control's own target (`own`); a target given
    // here receives every drag and decides what reaches `own`. While a host
    // target is in place the engine does not open addresses dropped on the
    // page by itself.
    virtual std::shared_ptr<IDropTarget> GetDropTarget(std::shared_ptr<IDropTarget> own) { return nullptr; }

    // The control needs a file to save to (the page's 另存为). Return true
    // when the host asked the user with its save dialog (which asks before
    // a file is replaced): `chosen` is then the file confirmed, empty when
    // the user cancelled, and `filterIndex` the pair of the filter chosen
    // (1 = the first). False: the host has no dialog, and nothing is saved.
    virtual bool ChooseSaveFile(const SaveFileProposal& proposal, QString& chosen, int& filterIndex) { return false; }
};

class WebBrowserControl : public QWidget {
    Q_OBJECT
public:
    // The profile every control uses unless given one (the engine's default
    // profile until the program sets another).
    static void setDefaultProfile(QWebEngineProfile* profile);
    static QWebEngineProfile* defaultProfile();

    explicit WebBrowserControl(QWidget* parent = nullptr, QWebEngineProfile* profile = nullptr);
    ~WebBrowserControl() override;

    // The client site: the host that answers the control's questions; null for
    // none. The control reads the ambient properties at once.
    void SetClientSite(WebBrowserHost* host);
    WebBrowserHost* ClientSite() const { return m_host; }
    // The host tells the control that an ambient property changed; the control
    // reads it again.
    void OnAmbientPropertyChange(int dispid);

    // Navigation.
    void Navigate(const QString& URL);
    void Navigate2(const QString& URL, int Flags = 0, const QString& TargetFrameName = {},
                   const QByteArray& PostData = {}, const QString& Headers = {});
    void GoBack();    // throws AppError when there is no entry behind
    void GoForward(); // throws AppError when there is no entry ahead
    void Refresh();
    void Refresh2(int Level);
    void Stop();
    // Only while BeforeNavigate2 of a form's submission (Flags NAVKIND_FORM)
    // runs: takes the submission from its frame when its request turns out
    // to carry no body (a GET of an http or https address, which the address
    // alone repeats exactly). Its frame then keeps its document and `taken`
    // runs later with the address. A submission with a body (a POST) loads
    // in its frame as usual, with its body, and so does one whose request
    // the control does not see.
    void TakeFormIfGet(std::function<void(const QString& URL)> taken);

    // State.
    QString LocationURL() const;
    // The address the control was last told to load (before a redirect),
    // known before the first answer arrives; empty before any load.
    QString RequestedURL() const;
    QString LocationName() const;
    // The window size a script asked for with the window the engine is
    // asking for now (its size features), while NewWindow2 and NewWindow3
    // are raised; empty otherwise and when it asked for none.
    QSize NewWindowSize() const { return m_newWindowSize; }
    // Raises WindowSetWidth and WindowSetHeight for the size a script asked
    // of this control's window (each only when given).
    void ReportWindowSize(const QSize& size);
    bool Busy() const;
    int ReadyState() const { return m_readyState; }
    // True while NavigateComplete2 reports a navigation inside the current
    // document (a fragment, history.pushState): no new document came.
    bool SameDocumentNavigation() const { return m_sameDocument; }
    // True for a control made for a new window a page asked for, as long as
    // it has no address but the empty document a new window starts with
    // (and no script gave that one a title): a download that its
    // navigation turned into leaves it with nothing to show.
    bool MadeForNewWindowAndEmpty() const;
    // Closes the control's window the way a page's own window.close() does:
    // the host hears WindowClosing and closes the page its own way (a
    // control that is a window of its own closes unless the host cancels).
    void CloseAsPageAsked();
    bool CanGoBack() const;
    bool CanGoForward() const;
    // The history entries behind (TLEF_RELATIVE_BACK) or ahead of
    // (TLEF_RELATIVE_FORE) the current one, nearest first.
    struct TravelLogEntry {
        QString Title;
        QString URL;
    };
    QList<TravelLogEntry> TravelLog(int flags) const;
    bool RegisterAsBrowser() const { return m_registerAsBrowser; }
    void setRegisterAsBrowser(bool on) { m_registerAsBrowser = on; }
    // Whether scripts may ask for new windows without the user's action
    // (on by default). While off, the engine refuses such windows itself,
    // without raising NewWindow2 or making a page for them.
    bool ScriptWindows() const;
    void SetScriptWindows(bool allowed);
    // The download-control word in effect and what it means for the page.
    int DownloadControl() const { return m_dlctl; }
    QString UserAgent() const { return m_userAgent; }
    bool UserMode() const { return m_userMode; }

    // Commands (OLECMDID_*): save as (`in` = file path; without one the user
    // is asked unless OLECMDEXECOPT_DONTPROMPTUSER; the page takes the file's
    // name once written whole, a failure is reported: webctl_PageSave.h),
    // print (to a printer, or to a PDF file the engine writes with the text
    // as text, which takes the file's name once whole; the status text says
    // it was written, a failure is reported: webctl_PrintToFile.h), print preview
    // (the page as a PDF in the desktop's viewer), page setup (paper,
    // orientation and margins, for every page's next print and preview),
    // text size 0..4 (`in` empty: `out` receives the size), optical zoom in
    // percent, find (`in` = text). An unsupported command throws AppError.
    void ExecWB(int cmdID, int cmdexecopt, const QVariant& in = {}, QVariant* out = nullptr);
    int QueryStatusWB(int cmdID) const;
    // The paper, orientation and margins that printing and print preview
    // use, the same for every page; the page setup dialog changes them.
    static QPageLayout PrintLayout();
    static void SetPrintLayout(const QPageLayout& layout);
    // The dialog the print command asks where and how to print: it sets up
    // `printer` (which comes with the print layout) and returns whether the
    // user chose to print. Unset: the toolkit's print dialog.
    using PrintDialog = std::function<bool(QPrinter& printer, QWidget* parent)>;
    void SetPrintDialog(PrintDialog dialog) { m_printDialog = std::move(dialog); }

    // The text encoding the user chose for the page ("GBK", "UTF-8"); empty
    // while the page is read as its server and document declare.
    QString TextEncoding() const { return m_encoding; }
    // The encoding the page is read in: the user's choice, else the one the
    // engine read the document in (empty until the document has loaded).
    QString EncodingInForce() const { return m_encoding.isEmpty() ? m_documentEncoding : m_encoding; }
    // Reads the current page again in `codec`, whatever it declares. The
    // engine itself reads the page's address again from the page (GET, the
    // page's cookies and the offline switch in force) and
    // shows the bytes in `codec` under that address. A redirect to another
    // origin is refused, and so is a page that cannot be read again (refused
    // by the filter, offline, gone, or a page whose load failed): the page
    // stays as it was and the status text says why. A page too large to be given to the engine
    // whole, or one that is no web page (a local file), is reloaded with
    // `codec` as the encoding for documents that declare none. One re-read
    // at a time: a later choice or a new navigation drops an earlier one's
    // answer. The choice holds until another page is loaded. `done` runs
    // once, later, with the outcome.
    enum class EncodingOutcome { Shown, Reloaded, RefusedRedirect, Failed, Superseded };
    void SetTextEncoding(const QString& codec, std::function<void(EncodingOutcome)> done = {});
    static constexpr qint64 kMaxEncodedPage = 2 * 1024 * 1024 - 4096;
    static constexpr int kReadAgainTimeoutMs = 60000;
    // The status texts of a refused re-read.
    static QString RefusedRedirectText();
    static QString ReadAgainFailedText();

    // Zoom of the whole page (1.0 = 100 %).
    double Zoom() const;
    void SetZoom(double factor);

    // Finds text in the page (the same text with the same options again: the
    // next match); the callback gets the number of matches.
    void FindText(const QString& text, bool backward, bool matchCase, std::function<void(int)> callback = {});

    // A picture of what the page shows now.
    QImage CaptureVisibleArea() const;
    // A picture of the whole page (at most kMaxCaptureSide pixels each way):
    // the view is made as large as the page, and the picture taken once the
    // page has drawn itself at that size; then the view is put back. The
    // callback runs once, later; a null picture when it failed.
    static constexpr int kMaxCaptureSide = 8192;
    void CaptureWholePage(std::function<void(const QImage&)> callback);

    // Runs a script in the page's own script world (the main frame), as the
    // page's own scripts run; the callback gets the script's value.
    void ExecScript(const QString& code, std::function<void(const QVariant&)> callback = {});

    // Runs a script of the program as the page's own scripts run: in the
    // main frame (`frame` ""), in one sub-frame (its path), or in the page
    // and every frame (no `frame`). `done` gets one answer per frame whose
    // value is true when the script ran there; false when it could not
    // (refused by the page's Content-Security-Policy, scripts switched off,
    // a syntax error, no document), and an unanswered frame is not known to
    // have run it. A script that throws after it started has run.
    // `returned` runs once the script's run is over: in the page and every
    // frame, when every frame answered or was given up (the agents' time-outs
    // bound it), just before `done`.
    void RunPageScript(const std::optional<QString>& frame, const QString& code,
                       std::function<void(const FrameResults&)> done, std::function<void()> returned = {});

    // Runs a frame-agent operation in every frame of the current document.
    void RunAgent(const QString& op, const QVariant& args, std::function<void(const FrameResults&)> callback);
    // The same in one frame ("" = the main frame, else its path).
    void RunAgentIn(const QString& framePath, const QString& op, const QVariant& args,
                    std::function<void(const FrameResults&)> callback);
    FrameAgent* Agent() const { return m_agent; }

    // The certificate problem of the current navigation (an empty address
    // while it had none): set when the engine refused the page for its
    // certificate, cleared when the next navigation of the page starts.
    CertificateProblem LastCertificateProblem() const { return m_certificateProblem; }
    // Shows the page's security report (SecurityReportText) in a message box.
    void ShowSecurityReport();

    // The text selected in the page (the focused frame), as the engine last
    // reported it.
    QString SelectedText() const;

    // The widget that receives the page's input events (for tests and the
    // input hooks).
    QWidget* InputWidget() const;

    // The control's accelerator translation for a key message that the
    // program's message hook offers it while the page has the focus: the
    // host's TranslateAccelerator answers first. True when the key was
    // consumed (it then never reaches the page). Keys that nobody offers
    // go to the page untranslated. The control's own keys (controlKeyOf):
    // back and forward, reload, stop and the find dialog; Backspace and Esc
    // reach the page as well. The wheel with Ctrl held over the page steps
    // the text size.
    bool TranslateAccelerator(QKeyEvent* key);
    // Whether the focused element of the document (through the focused
    // frames) takes typing; a frame of another origin counts as such. The
    // callback runs once, later, unless the control goes first.
    void HasEditableFocus(std::function<void(bool)> callback);
    // The control's find dialog (modeless; one per control).
    void ShowFindDialog();
    QWidget* FindDialog() const { return m_findDialog; }

    // Whether an element of the document (not the document itself) has the
    // focus; the callback runs once, later, unless the control goes first.
    void HasFocusedElement(std::function<void(bool)> callback);

    // How many elements the main frame's document body holds in all (0
    // without a body), and the tag name of the element when there is one
    // alone (otherwise ""); asked in the program's own script world, without
    // the frame agent. The callback runs once, later, unless the control
    // goes first.
    void BodyElements(std::function<void(int count, const QString& firstTag)> callback);

    // Whether another window lies over the whole page (webctl_PageCover.h):
    // the engine then treats the page as a background page (it draws
    // nothing; its document is "hidden"; scripts, timers and sound go on).
    // The control stays shown; its view is hidden while covered. Uncovered,
    // the page draws its current state at once.
    void SetCovered(bool covered);
    bool Covered() const { return m_covered; }

signals:
    // pDisp is this control for the top-level page and null for a frame (the
    // engine gives frames no object of their own). Flags holds the kind of
    // navigation (NAVKIND_*): NAVKIND_REDIRECT for a navigation a document
    // started by itself (a script's while it loads, a refresh, a script's
    // navigation of a frame on its first empty document). A server's
    // redirect raises nothing: it goes on with the navigation already asked.
    // PostData and Headers are those of a Navigate2 with post data; a form's
    // own post is not known here.
    void BeforeNavigate2(webctl::WebBrowserControl* pDisp, const QString& URL, int Flags,
                         const QString& TargetFrameName, const QByteArray& PostData,
                         const QString& Headers, bool& Cancel);
    void NavigateComplete2(webctl::WebBrowserControl* pDisp, const QString& URL);
    // The page's navigation ended before a document of it came (the address
    // turned into a download, or the load was stopped): the page keeps what
    // it showed, at URL.
    void NavigateStopped(webctl::WebBrowserControl* pDisp, const QString& URL);
    void DocumentComplete(webctl::WebBrowserControl* pDisp, const QString& URL);
    // A frame of the current document has loaded its document, also after
    // the document completed (a frame a script added later).
    void FrameDocumentComplete();
    // A load that failed: StatusCode is the HTTP status (404) when the server
    // answered with one, else the engine's (negative) network error. The
    // page shows the server's or the engine's text; DocumentComplete follows.
    void NavigateError(webctl::WebBrowserControl* pDisp, const QString& URL, int StatusCode, bool& Cancel);
    // A page asks for a new window. Give the control that is to show it in
    // ppDisp, or set Cancel to refuse it; with neither the control opens a
    // window of its own. NewWindow3 follows NewWindow2 unless it was
    // cancelled; dwFlags holds NWMF_USERINITIATED when the user's action
    // opened it.
    void NewWindow2(webctl::WebBrowserControl*& ppDisp, bool& Cancel);
    void NewWindow3(webctl::WebBrowserControl*& ppDisp, bool& Cancel, int dwFlags,
                    const QString& bstrUrlContext, const QString& bstrUrl);
    void TitleChange(const QString& Text);
    void StatusTextChange(const QString& Text);
    void ProgressChange(int Progress, int ProgressMax);
    void CommandStateChange(int Command, bool Enable);
    void DownloadBegin();
    void DownloadComplete();
    // A page script closes its window; unless cancelled, a control that is a
    // window of its own closes.
    void WindowClosing(bool IsChildWindow, bool& Cancel);
    void WindowSetWidth(int Width);
    void WindowSetHeight(int Height);
    // A certificate problem: the page was refused, not loaded
    // (ERROR_INTERNET_* code, the address, the engine's description).
    void SecurityProblem(int dwProblem, const QString& URL, const QString& Description);
    // The keyboard focus entered the page.
    void DocumentFocusIn();

private:
    friend class ControlPage;
    friend class ControlView;
    friend class RequestFilter;

    void applyDownloadControl(int dlctl);
    bool onAcceptNavigation(const QUrl& url, int type, bool isMainFrame);
    // Raises BeforeNavigate2 for a navigation and keeps what follows from its
    // answer; false when it is refused.
    bool askNavigation(const QUrl& url, int type, bool isMainFrame);
    void onNewWindow(QWebEngineNewWindowRequest& request);
    QSize m_newWindowSize;
    void onLoadingChanged(int status, const QUrl& url, int errorCode);
    void onUrlChanged(const QUrl& url);
    void completeLoad(int status, const QUrl& url, int errorCode);
    // Shows `page` (HTML of the program) in place of the engine's error page.
    void showOwnPage(const QString& page);
    void awaitMergedDocument(const QUrl& url);
    void checkCommandState();
    int showPageMessage(const QString& text, int type);
    bool showPagePrompt(const QString& text, const QString& defaultValue, QString* result);
    void runMainFrameScript(const QString& code, std::function<void(bool)> done);
    bool onContextMenu(const ContextMenuInfo& info);
    void watchInputWidget(QObject* child);
    // A drag event over the page's view: true when the drop target handled
    // it.
    bool handleDragEvent(QObject* widget, QEvent* event);
    void siteDropTarget();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void showEvent(QShowEvent* event) override;
    // Tells the engine whether the page can be seen now.
    void applyPageVisibility();

    void captureAtSize(const QSize& target);
    void finishCapture(const QImage& image);

    ControlView* m_view = nullptr;
    ControlPage* m_page = nullptr;
    RequestFilter* m_filter = nullptr;
    FrameAgent* m_agent = nullptr;
    WebBrowserHost* m_host = nullptr;
    CertificateProblem m_certificateProblem;

    int m_dlctl = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    QString m_userAgent;
    bool m_userMode = true;
    bool m_registerAsBrowser = false;
    bool m_covered = false;
    int m_readyState = READYSTATE_UNINITIALIZED;
    int m_textSize = 2;
    PrintDialog m_printDialog;
    bool m_canBack = false;
    bool m_canForward = false;
    QString m_findText;
    int m_findFlags = 0;
    // The wheel turned with Ctrl held, short of a whole notch.
    int m_zoomWheel = 0;
    QString m_encoding;
    // What the engine reports for the loaded document.
    QString m_documentEncoding;
    // A page without a declared encoding that the engine read otherwise
    // than its bytes say (codepage::undeclaredPageEncoding) is shown again
    // in its own encoding.
    void checkUndeclaredEncoding(const QUrl& url, bool declaredInDocument, const QString& type);
    // The addresses shown again so in this window, so that going back to
    // them does not do it again.
    QSet<QUrl> m_readInOwnEncoding;
    static constexpr int kMaxReadInOwnEncoding = 64;
    // The address shown in the chosen encoding; a load of another address
    // drops the choice.
    QUrl m_encodedUrl;
    // The last load failed: the engine shows its error page.
    bool m_failedPageShown = false;
    // The address of content the control gives the page itself, until its
    // navigation starts.
    QUrl m_contentBase;
    // Counts encoding choices and loads: the answer of a re-read counts
    // only while it is the latest of either.
    int m_encodingSerial = 0;
    // NavigateComplete2 was raised for the load under way.
    bool m_navigated = false;
    bool m_madeForNewWindow = false;
    bool m_sameDocument = false;
    // The address of the last NavigateComplete2.
    QString m_reportedUrl;
    // The top-level navigation allowed last, until its document commits or
    // its load ends: what arrives of an earlier navigation meanwhile is late.
    QUrl m_pendingTarget;
    // An earlier navigation's load ended while a later one was under way;
    // the engine reports no load of its own for the later one's document.
    bool m_loadMerged = false;
    // Counts loads, so that waiting for a merged document's end stops when
    // another load begins.
    int m_mergedSerial = 0;

    // Form submissions whose request is awaited to learn whether it carries
    // a body (TakeFormIfGet), oldest first; and the one being decided in
    // BeforeNavigate2.
    struct AwaitedForm {
        QUrl url;
        bool mainFrame = false;
        std::function<void(const QString&)> taken;
    };
    QList<AwaitedForm> m_awaitedForms;
    bool m_decidingForm = false;
    std::function<void(const QString&)> m_takeForm;
    // The request of a navigation: true when it is an awaited form's GET,
    // which is then held back (its frame keeps its document).
    bool takeFormRequest(const QUrl& url, bool mainFrame, bool formSubmission, const QByteArray& method);

    // Redirects to be told at their request (classifyRedirect), oldest
    // first; and the request of a navigation: true when it is one of them
    // that a document began and BeforeNavigate2 refused, which is then held
    // back (its frame keeps its document).
    struct AwaitedRedirect {
        QUrl url;
        bool mainFrame = false;
    };
    QList<AwaitedRedirect> m_awaitedRedirects;
    bool holdRedirectRequest(const QUrl& url, bool mainFrame, int requestKind);

    // Post data and headers of the Navigate2 under way, handed to its
    // BeforeNavigate2.
    QUrl m_postUrl;
    QByteArray m_postData;
    QString m_postHeaders;
    // The whole-page capture under way: its callback, the size asked for,
    // and whether the page has taken that size (then the next paint is the
    // picture).
    std::function<void(const QImage&)> m_captureCallback;
    QSize m_captureSize;
    bool m_captureSized = false;
    class QTimer* m_captureTimer = nullptr;
    // An address the host translated to: its navigation is not translated
    // again.
    QUrl m_translatedTarget;
    QPointer<QWidget> m_findDialog;
    // The host's drop target (null: the engine's alone) and the engine's own.
    std::shared_ptr<IDropTarget> m_dropTarget;
    std::shared_ptr<IDropTarget> m_engineTarget;
    // The data of the drag under way over the page.
    dataobject::DataObject m_dragData;
    int m_dragEffects = 0;
};

} // namespace webctl
