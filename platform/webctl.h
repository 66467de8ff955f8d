// The browser control's constants and the decisions behind them, kept as plain
// functions so that they can be checked without a page: which resources the
// download-control word lets a page fetch, how a certificate error is reported,
// the text sizes, the context-menu kinds. The control itself is
// WebBrowserControl (webctl_WebBrowserControl.h).
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qnamespace.h>
#include <functional>

namespace webctl {

// Download-control word (ambient property DISPID_AMBIENT_DLCONTROL).
enum : int {
    DLCTL_DLIMAGES = 0x10,
    DLCTL_VIDEOS = 0x20,
    DLCTL_BGSOUNDS = 0x40,
    DLCTL_NO_SCRIPTS = 0x80,
    DLCTL_NO_JAVA = 0x100,
    DLCTL_NO_RUNACTIVEXCTLS = 0x200,
    DLCTL_NO_DLACTIVEXCTLS = 0x400,
};

// Ambient properties the control reads from its host.
enum : int {
    DISPID_AMBIENT_USERMODE = -709,
    DISPID_AMBIENT_DLCONTROL = -5512,
    DISPID_AMBIENT_USERAGENT = -5513,
};

// ExecWB commands and options.
enum : int {
    OLECMDID_SAVEAS = 4,
    OLECMDID_PRINT = 6,
    OLECMDID_PRINTPREVIEW = 7,
    OLECMDID_PAGESETUP = 8,
    OLECMDID_ZOOM = 19,
    OLECMDID_FIND = 32,
    OLECMDID_OPTICAL_ZOOM = 63,

    OLECMDEXECOPT_DODEFAULT = 0,
    OLECMDEXECOPT_PROMPTUSER = 1,
    OLECMDEXECOPT_DONTPROMPTUSER = 2,

    OLECMDF_SUPPORTED = 1,
    OLECMDF_ENABLED = 2,
};

// CommandStateChange commands.
enum : int { CSC_NAVIGATEFORWARD = 1, CSC_NAVIGATEBACK = 2 };

// NewWindow3 flags.
enum : int { NWMF_USERINITIATED = 0x2, NWMF_FIRST = 0x4 };

// ReadyState values.
enum : int {
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

// Travel-log entries: those behind the current one, those ahead of it.
enum : int { TLEF_RELATIVE_BACK = 0x10, TLEF_RELATIVE_FORE = 0x20 };

// Refresh2 levels.
enum : int { REFRESH_NORMAL = 0, REFRESH_IFEXPIRED = 1, REFRESH_COMPLETELY = 3 };

// Context-menu kinds handed to the host's ShowContextMenu.
enum : int {
    CONTEXT_MENU_DEFAULT = 0,
    CONTEXT_MENU_IMAGE = 1,
    CONTEXT_MENU_CONTROL = 2,
    CONTEXT_MENU_TABLE = 3,
    CONTEXT_MENU_TEXTSELECT = 4,
    CONTEXT_MENU_ANCHOR = 5,
    CONTEXT_MENU_UNKNOWN = 6,
};

// Message-box flags and answers of page message boxes (ShowMessage).
enum : int {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    IDOK = 1,
    IDCANCEL = 2,
};

// Certificate problem codes reported with a refused certificate.
enum : int {
    ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037,
    ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_INTERNET_SEC_CERT_ERRORS = 12055,
    ERROR_INTERNET_SEC_INVALID_CERT = 12169,
    ERROR_INTERNET_SEC_CERT_REVOKED = 12170,
};

// Navigation kinds passed in BeforeNavigate2's Flags.
enum : int {
    NAVKIND_LINK = 0,
    NAVKIND_TYPED = 1,
    NAVKIND_FORM = 2,
    NAVKIND_BACKFORWARD = 3,
    NAVKIND_RELOAD = 4,
    NAVKIND_OTHER = 5,
    NAVKIND_REDIRECT = 6,
};

// Resource kinds of a request, as the engine names them
// (QWebEngineUrlRequestInfo::ResourceType values).
enum class Resource : int {
    MainFrame = 0,
    SubFrame = 1,
    Stylesheet = 2,
    Script = 3,
    Image = 4,
    Font = 5,
    SubResource = 6,
    Object = 7,
    Media = 8,
    Worker = 9,
    SharedWorker = 10,
    Prefetch = 11,
    Favicon = 12,
    Xhr = 13,
    Ping = 14,
    ServiceWorker = 15,
    CspReport = 16,
    PluginResource = 17,
    Other = 255,
};

// What a download-control word means for one page: the page settings it
// switches and the resource kinds its request filter refuses.
struct DownloadControlPolicy {
    bool autoLoadImages = true;
    bool javascriptEnabled = true;
    bool pluginsEnabled = true;
    bool playbackRequiresUserGesture = false;
    QList<Resource> blocked;

    bool blocks(Resource r) const { return blocked.contains(r); }
    bool operator==(const DownloadControlPolicy&) const = default;
};

// Pictures, videos, background sounds, scripts and objects (plug-ins, the
// nearest this engine has to ActiveX controls) follow their bits. Java
// applets and ActiveX downloads do not exist on this engine: their bits
// change nothing.
DownloadControlPolicy downloadControlPolicy(int dlctl);

// The verdict of the request filter for one request: refused for the page's
// download control or for working offline. The URL filter is no business of
// the request filter: it judges new windows only, never the requests of a
// page that is open.
enum class RequestVerdict { Allow, BlockedByDownloadControl, BlockedOffline };
RequestVerdict decideRequest(const DownloadControlPolicy& policy, Resource kind, const QUrl& url, bool offline);

// Whether an address needs the network (and so is refused while offline).
bool isNetworkUrl(const QUrl& url);

// Problem code reported for a certificate error of the engine
// (QWebEngineCertificateError::Type value); always greater than 0.
int certificateProblemCode(int engineErrorType);

// A certificate problem the engine reported for a page it refused.
struct CertificateProblem {
    QString url;         // the address refused; empty: none
    QString description; // the engine's own words
    int code = 0;        // ERROR_INTERNET_* (certificateProblemCode)
};
// The text of a page's security report: the address, and what is wrong with
// its certificate, or that the engine reported nothing wrong.
QString SecurityReportText(const QString& address, const CertificateProblem& problem);

// The types a page can be saved as, in the save dialog's filter ("|"-
// separated pairs): a single-file web archive (the first), the page with
// its resources in a folder beside it, the page's HTML alone.
QString PageSaveFilter();
enum class PageSaveKind { Archive, Complete, HtmlOnly };
// How a page saved to `path` is written: an archive for ".mht"/".mhtml",
// else by the filter pair chosen (1-based, PageSaveFilter's order; 0 when
// no dialog was shown: the page with its resources).
PageSaveKind pageSaveKind(const QString& path, int filterIndex);

// Zoom factor that stands for a text size 0 (smallest) to 4 (largest);
// 2 is the medium size, 1.0. Other sizes give 0.
double textSizeZoom(int size);
// The text size nearest to a zoom factor.
int textSizeFromZoom(double zoom);

// The encoding of documents that declare none (neither in their HTTP
// header nor in the document): the engine reads them as UTF-8, unless their
// bytes are not valid UTF-8; then its detector picks the legacy encoding
// (GBK for Chinese text).
inline constexpr char kUndeclaredTextEncoding[] = "UTF-8";

// What the control knows of a document once it has loaded, for the question
// whether its bytes must be read a second time to find its encoding.
struct LoadedDocumentEncoding {
    bool userChoseEncoding = false; // an encoding from the menu holds for the page
    bool declaredInDocument = false; // a <meta> names the character set
    bool failedPageShown = false;
    bool stillAtAddress = true; // the page has not gone on to another address
    QString scheme;             // of the document's address
    QString type;               // document.contentType
    QString inForce;            // document.characterSet, as the engine read it
    bool readAgainBefore = false; // this address was shown again in its own encoding
};
// Whether the document's bytes are read again: only an http(s) HTML or text
// document that declares no encoding itself and that the engine read in an
// encoding other than UTF-8 or GBK (its detector's guess). A page the engine
// read as UTF-8 (which a page all in ASCII is, UTF-8 being the default) or
// as GBK is read as it should be.
bool NeedsSecondRead(const LoadedDocumentEncoding& d);

// What the bytes of the second read decide, for a document that the engine
// read in `inForce`: keep it (the answer declares an encoding, or the bytes
// read the same), take the encoding as UTF-8 without reading again (bytes
// all in ASCII read the same in either), or show the page again in
// `encoding` ("UTF-8" or "GBK").
struct SecondReadOutcome {
    enum Action { Keep, NoteUtf8, ShowAgain } action = Keep;
    QString encoding;
    bool operator==(const SecondReadOutcome&) const = default;
};
SecondReadOutcome AfterSecondRead(const QString& contentType, const QByteArray& body, const QString& inForce);

// The keys the control handles itself when its host leaves a key to it:
// Alt+Left and Alt+Right go back and forward, Backspace (Shift+Backspace)
// does so outside an editable field, F5 reloads, Ctrl+F5 reloads from the
// server, Esc stops a load, Ctrl+F opens the find dialog. `key` is a
// Qt::Key; the keypad flag does not count.
enum class ControlKey { None, Back, Forward, BackOutsideField, ForwardOutsideField, Refresh, RefreshCompletely, Stop, Find };
ControlKey controlKeyOf(int key, Qt::KeyboardModifiers modifiers);
// The text size (0 smallest .. 4 largest) after the wheel turned with Ctrl
// held by `notches` (away from the user: larger).
int textSizeAfterWheel(int size, int notches);

// Kind of the context menu for what lies under the pointer.
int contextMenuKind(bool isImage, bool isMedia, bool isLink, bool hasSelection, bool isEditable);

// New-window flags for a new window asked for with or without the user's
// action.
int newWindowFlags(bool userInitiated);

// The scheme a held-back navigation is turned to: its request ends as
// aborted, so its frame keeps the document it shows.
inline constexpr char kHeldScheme[] = "corvane-held";

// What the control does with a navigation the engine reports as a redirect.
// The engine gives that one kind to a server's redirect (an answer 3xx to a
// request under way) and to a navigation a document starts by itself: a
// script's while the document loads, a refresh (meta or header), a script's
// navigation of a frame still on its first empty document. A server
// redirects only to http or https addresses, and only a navigation under way;
// what is left is told by the navigation's request, which carries the kind
// of the navigation that began its chain (redirectRequestIsNew).
enum class RedirectStep {
    Follow,        // the navigation under way goes on where it was sent
    NewNavigation, // a document's own navigation: asked like any other
    AskAtRequest,  // told when its request starts
};
// `mainFrameUnderWay`: the page's own navigation has been allowed and has
// neither shown its document nor ended. Frames tell the control nothing of
// theirs, so a frame's is always told at its request.
RedirectStep classifyRedirect(const QUrl& url, bool mainFrame, bool mainFrameUnderWay);
// A request of a navigation whose redirect was to be told at its request,
// with the navigation kind the request carries (NAVKIND_*): true when it is a
// document's own navigation. A server's redirect inside a chain that a
// document began carries the same kind as a new navigation of a document;
// the engine tells them apart nowhere, and both count as new.
bool redirectRequestIsNew(int requestNavigationKind);

// Header lines as Navigate2 takes them ("Name: value" separated by CR LF)
// split into name and value; lines without a colon are dropped.
QList<QPair<QByteArray, QByteArray>> parseHeaderLines(const QString& headers);

// The program-wide switch honoured by every page's request filter: working
// offline. It is read on each request, so a change holds for the next
// request of every page.
void SetWebOffline(bool offline);
bool IsWebOffline();

// Once the program closes without a question (the session's end, the update
// program's close, the tray's exit), no page can hold the close with boxes
// of its own: an alert is answered as its OK would, a question, a prompt and
// the question on leaving a page as their Cancel would, and none of them is
// shown; a download a page starts then is refused. The close sets it; it is
// taken back only by tests.
void SetPageBoxesRefused(bool refused);
bool PageBoxesRefused();

// The page shown for an address that the offline switch kept from the
// network: the browser works offline, the page is not at hand, and how to go
// back online. The address appears as text only (at most 2,000 characters
// of it), whatever it holds.
QString OfflinePageHtml(const QUrl& address);
// Its title.
QString OfflinePageTitle();

// What is wrong with a refused certificate (a certificateProblemCode), in
// the words the user reads: not trusted, expired, made for another site,
// revoked, invalid, or a problem of the secure connection.
QString CertificateProblemText(int code);
// The page shown in place of one the engine refused for its certificate:
// that the browser did not open it and why (CertificateProblemText), the
// address as text only (at most 2,000 characters), and the advice to leave
// the site.
QString CertificatePageHtml(const QUrl& address, int code);
// Its title.
QString CertificatePageTitle();

// `bytes` random bytes from the system's source as lower-case hex: the
// program's secrets, one-off tokens and names nobody can guess.
QString RandomHex(int bytes);

} // namespace webctl
