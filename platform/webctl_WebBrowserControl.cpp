#include "platform/webctl_WebBrowserControl.h"
#include <QWheelEvent>

#include "platform/AppError.h"
#include "platform/addresstext.h"
#include "platform/shell.h"
#include "platform/webctl_Cookies.h"
#include "platform/webctl_Download.h"
#include "platform/webctl_PageSave.h"
#include "platform/webctl_PrintToFile.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QWebChannel>
#include <QtMath>
#include <memory>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace webctl {

// ---------------------------------------------------------------------------
// Navigations held back: the request filter turns such a navigation to an
// address of this scheme, whose every request ends as aborted. An aborted
// navigation leaves its frame with the document it shows (a blocked one
// would show the engine's error page instead).

namespace {
// The engine takes schemes only before it starts.
[[maybe_unused]] const bool heldSchemeRegistered = [] {
    QWebEngineUrlScheme scheme(kHeldScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

class HeldRequests : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override { job->fail(QWebEngineUrlRequestJob::RequestAborted); }
};

void serveHeldScheme(QWebEngineProfile* profile)
{
    if (!profile->urlSchemeHandler(kHeldScheme))
        profile->installUrlSchemeHandler(kHeldScheme, new HeldRequests(profile));
}

// Form submissions awaited at most at once; an older one loads in its
// frame as usual.
constexpr int kMaxAwaitedForms = 16;
// Redirects awaiting their request at most at once: the oldest is dropped
// first (its request never started, or it would have been told).
constexpr int kMaxAwaitedRedirects = 32;

QUrl heldUrl(const char* why)
{
    return QUrl(QString::fromLatin1(kHeldScheme) + u':' + QLatin1String(why));
}
} // namespace

// ---------------------------------------------------------------------------
// The page's request filter: download control and the offline switch.

class RequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    DownloadControlPolicy policy;
    QByteArray userAgent;
    WebBrowserControl* control = nullptr;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const Resource kind = static_cast<Resource>(static_cast<int>(info.resourceType()));
        const RequestVerdict v = decideRequest(policy, kind, info.requestUrl(), IsWebOffline());
        if (v != RequestVerdict::Allow) {
            info.block(true);
            return;
        }
        if ((kind == Resource::MainFrame || kind == Resource::SubFrame) && control
            && control->takeFormRequest(info.requestUrl(), kind == Resource::MainFrame,
                                        info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted,
                                        info.requestMethod())) {
            info.redirect(heldUrl("form"));
            return;
        }
        if ((kind == Resource::MainFrame || kind == Resource::SubFrame) && control
            && control->holdRedirectRequest(info.requestUrl(), kind == Resource::MainFrame,
                                            int(info.navigationType()))) {
            info.redirect(heldUrl("redirect"));
            return;
        }
        if (!userAgent.isEmpty())
            info.setHttpHeader("User-Agent", userAgent);
    }
};

// ---------------------------------------------------------------------------
// The engine page: navigation requests and page message boxes go to the
// control.

class ControlPage : public QWebEnginePage {
public:
    ControlPage(QWebEngineProfile* profile, WebBrowserControl* control)
        : QWebEnginePage(profile, control), m_control(control) {}

    // The control goes; the page stays a while on its own (retirePage).
    void detach() { m_control = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        const bool go = m_control && m_control->onAcceptNavigation(url, int(type), isMainFrame);
        // A file it goes to becomes a download of this page.
        if (go)
            NotePageAddress(this, url);
        return go;
    }
    // While the program closes without a question the boxes are answered
    // here without showing (an alert as OK, the others as Cancel): a page
    // that opens one after the other cannot hold the close. The engine asks
    // its question on leaving a page through javaScriptConfirm.
    void javaScriptAlert(const QUrl&, const QString& msg) override
    {
        if (m_control && !PageBoxesRefused())
            m_control->showPageMessage(msg, MB_OK | MB_ICONWARNING);
    }
    bool javaScriptConfirm(const QUrl&, const QString& msg) override
    {
        return m_control && !PageBoxesRefused()
            && m_control->showPageMessage(msg, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    }
    bool javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result) override
    {
        return m_control && !PageBoxesRefused() && m_control->showPagePrompt(msg, defaultValue, result);
    }
    // Console messages of pages are not the program's business.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    WebBrowserControl* m_control;
};

// A closed control's page is not deleted at once. A file the page went to
// can be turning into a download as it closes; deleted at once, the engine
// drops that download without a word. So the page stays, stopped, frozen and
// taking no further navigation, long enough for such a hand-over to arrive,
// and is deleted after; all that stay are deleted before the program ends,
// while the engine is still there. A download can still come after its page
// has gone (at the end of the run, or after a page kept less long): the
// download handler never asks the engine for a request's page
// (PageOfDownload).
int& retiredPageKeepMs()
{
    static int ms = 10000;
    return ms;
}

QList<QPointer<QWebEnginePage>>& retiredPages()
{
    static QList<QPointer<QWebEnginePage>> pages;
    return pages;
}

void deleteRetiredPages()
{
    const QList<QPointer<QWebEnginePage>> pages = std::exchange(retiredPages(), {});
    for (const QPointer<QWebEnginePage>& page : pages)
        delete page.data();
}

void retirePage(ControlPage* page)
{
    static const bool registered = [] {
        // Before the engine's own end (its routine was added before this
        // one, with the first page, and the later ones run first), and at
        // the end of the event loop where there is one.
        qAddPostRoutine(deleteRetiredPages);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &deleteRetiredPages);
        return true;
    }();
    (void)registered;
    page->detach();
    page->setParent(nullptr);
    // The page's channel stays with it, offering nothing (what it offered
    // goes with the control): the engine lets go of a channel safely only
    // as the page goes.
    if (QWebChannel* channel = page->webChannel()) {
        for (QObject* offered : channel->registeredObjects())
            channel->deregisterObject(offered);
        channel->setParent(page);
    }
    page->triggerAction(QWebEnginePage::Stop);
    page->setAudioMuted(true);
    page->setVisible(false);
    if (page->lifecycleState() == QWebEnginePage::LifecycleState::Active)
        page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
    retiredPages().append(page);
    QTimer::singleShot(retiredPageKeepMs(), page, [page] {
        retiredPages().removeAll(page);
        page->deleteLater();
    });
}

// ---------------------------------------------------------------------------
// The engine view: the context menu goes to the host first.

class ControlView : public QWebEngineView {
public:
    ControlView(WebBrowserControl* control) : QWebEngineView(control), m_control(control) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        ContextMenuInfo info;
        info.screenPos = event->globalPos();
        info.pagePos = event->pos();
        if (QWebEngineContextMenuRequest* r = lastContextMenuRequest()) {
            info.pagePos = r->position();
            info.linkUrl = r->linkUrl();
            info.linkText = r->linkText();
            info.mediaUrl = r->mediaUrl();
            info.selectedText = r->selectedText();
            info.editable = r->isContentEditable();
            const auto media = r->mediaType();
            info.kind = contextMenuKind(media == QWebEngineContextMenuRequest::MediaTypeImage,
                                        media == QWebEngineContextMenuRequest::MediaTypeVideo
                                            || media == QWebEngineContextMenuRequest::MediaTypeAudio
                                            || media == QWebEngineContextMenuRequest::MediaTypePlugin,
                                        !info.linkUrl.isEmpty(), !info.selectedText.isEmpty(), info.editable);
        }
        if (m_control->onContextMenu(info))
            return;
        QMenu* menu = createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    WebBrowserControl* m_control;
};

// ---------------------------------------------------------------------------

namespace {

// The control's own operations of the frame agent.
constexpr auto kRunPageScriptOp = "webctl.runPageScript";
constexpr auto kReadAgainOp = "webctl.readAgain";
// The attribute a program script sets on its document's root element first
// thing, to a token of its run: then it has run (webctl.runPageScript).
constexpr auto kRanAttribute = "data-corvane-ran";

void registerControlOperations()
{
    static const bool registered = [] {
        // A script element in a sub-frame: its script runs in the frame's
        // own world, as the page's scripts do, when the frame's
        // Content-Security-Policy and settings let it.
        FrameAgent::registerOperation(
            QLatin1String(kRunPageScriptOp),
            QStringLiteral("function(a) { var root = document.documentElement, name = '%1';"
                           " if (!root || !a || typeof a.code !== 'string' || typeof a.token !== 'string') return false;"
                           " root.removeAttribute(name);"
                           " var s = document.createElement('script'); s.textContent = a.code;"
                           " (document.head || root).appendChild(s); s.remove();"
                           " var ran = root.getAttribute(name) === a.token; root.removeAttribute(name);"
                           " return ran; }")
                .arg(QLatin1String(kRanAttribute)));
        // The main frame's address read again by the page itself: same
        // origin only (a redirect to another origin fails), with the page's
        // cookies, through the page's request filter. The bytes come back
        // in base64, or why they did not.
        FrameAgent::registerOperation(
            QLatin1String(kReadAgainOp),
            QStringLiteral(
                "function(a) { if (window.top !== window || !a || typeof a.url !== 'string') return { failed: 'network' };"
                " var opts = function(redirect) { return { method: 'GET', mode: 'same-origin', credentials: 'same-origin',"
                "  redirect: redirect, cache: a.cache === 'force-cache' ? 'force-cache' : 'no-cache' }; };"
                " return fetch(a.url, opts('follow')).then(function(r) {"
                "  if (Number(r.headers.get('content-length')) > a.max) return { failed: 'size' };"
                "  return r.arrayBuffer().then(function(buf) {"
                "   if (buf.byteLength > a.max) return { failed: 'size' };"
                "   var bytes = new Uint8Array(buf), s = '';"
                "   for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));"
                "   return { status: r.status, url: String(r.url), type: String(r.headers.get('content-type') || ''),"
                "            body: btoa(s) }; }); },"
                "  function() { return fetch(a.url, opts('manual')).then("
                "   function(r) { return { failed: r.type === 'opaqueredirect' ? 'redirect' : 'network' }; },"
                "   function() { return { failed: 'network' }; }); }); }"));
        return true;
    }();
    Q_UNUSED(registered);
}

// A program script marked so that its run can be seen: the first statement
// sets the run's token on the document's root element.
QString markedScript(const QString& code, const QString& token)
{
    return QStringLiteral("document.documentElement.setAttribute('%1', '%2');\n").arg(QLatin1String(kRanAttribute), token)
        + code;
}

QString newToken() { return RandomHex(16); }

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(-1) == b.port(-1);
}

QPointer<QWebEngineProfile>& programProfile()
{
    static QPointer<QWebEngineProfile> p;
    return p;
}
constexpr int kProgressMax = 100;
} // namespace

void WebBrowserControl::setDefaultProfile(QWebEngineProfile* profile)
{
    programProfile() = profile;
    KeepCookieCopy(profile);
}

QWebEngineProfile* WebBrowserControl::defaultProfile()
{
    QWebEngineProfile* profile = programProfile() ? programProfile().data() : QWebEngineProfile::defaultProfile();
    // The pages' cookies outlast the emptying of the HTTP cache (webctl_Cookies.h).
    KeepCookieCopy(profile);
    return profile;
}

WebBrowserControl::WebBrowserControl(QWidget* parent, QWebEngineProfile* profile) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ControlView(this);
    if (!profile)
        profile = defaultProfile();
    KeepCookieCopy(profile);
    WatchDownloads(profile);
    m_page = new ControlPage(profile, this);
    m_page->settings()->setDefaultTextEncoding(QLatin1String(kUndeclaredTextEncoding));
    m_view->setPage(m_page);
    layout->addWidget(m_view);

    m_filter = new RequestFilter(this);
    m_filter->control = this;
    serveHeldScheme(profile);
    m_page->setUrlRequestInterceptor(m_filter);
    registerControlOperations();
    m_agent = new FrameAgent(m_page, this);
    connect(m_agent, &FrameAgent::frameLoaded, this, &WebBrowserControl::FrameDocumentComplete);
    applyDownloadControl(m_dlctl);

    // Input of the page arrives at a widget the view makes for each renderer.
    m_view->installEventFilter(this);
    for (QObject* child : m_view->children())
        watchInputWidget(child);

    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        onLoadingChanged(int(info.status()), info.url(), info.errorCode());
    });
    connect(m_page, &QWebEnginePage::loadProgress, this, [this](int p) {
        if (m_page->isLoading())
            emit ProgressChange(p, kProgressMax);
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { onUrlChanged(url); });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& t) { emit TitleChange(t); });
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString& url) { emit StatusTextChange(addresstext::ForDisplay(url)); });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { onNewWindow(request); });
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &WebBrowserControl::CloseAsPageAsked);

    connect(m_page, &QWebEnginePage::geometryChangeRequested, this,
            [this](const QRect& geom) { ReportWindowSize(geom.size()); });
    connect(m_page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
        // A page with a certificate problem is never shown: refuse it and
        // say why.
        QWebEngineCertificateError e = error;
        e.rejectCertificate();
        m_certificateProblem = {addresstext::ExactAddress(error.url()), error.description(), certificateProblemCode(int(error.type()))};
        emit SecurityProblem(certificateProblemCode(int(error.type())), addresstext::ExactAddress(error.url()),
                             error.description());
    });
}

WebBrowserControl::~WebBrowserControl()
{
    // The page lets go of the filter and the agent's channel, which go with
    // the control, and stays a while on its own (retirePage).
    m_page->setUrlRequestInterceptor(nullptr);
    m_view->setPage(nullptr);
    m_page->disconnect(this);
    retirePage(m_page);
    m_page = nullptr;
}

// --- client site and ambient properties -----------------------------------

void WebBrowserControl::SetClientSite(WebBrowserHost* host)
{
    m_host = host;
    siteDropTarget();
    OnAmbientPropertyChange(DISPID_AMBIENT_USERAGENT);
    OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
}

void WebBrowserControl::siteDropTarget()
{
    if (!m_engineTarget)
        m_engineTarget = makeEngineDropTarget();
    m_dropTarget = m_host ? m_host->GetDropTarget(m_engineTarget) : nullptr;
    if (m_page)
        m_page->settings()->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, !m_dropTarget);
}

QString WebBrowserControl::SelectedText() const { return m_page ? m_page->selectedText() : QString(); }

void WebBrowserControl::OnAmbientPropertyChange(int dispid)
{
    const QVariant v = m_host ? m_host->GetAmbientProperty(dispid) : QVariant();
    switch (dispid) {
    case DISPID_AMBIENT_DLCONTROL:
        applyDownloadControl(v.isValid() ? v.toInt() : (DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS));
        break;
    case DISPID_AMBIENT_USERAGENT:
        m_userAgent = v.toString();
        m_filter->userAgent = m_userAgent.toUtf8();
        break;
    case DISPID_AMBIENT_USERMODE:
        m_userMode = v.isValid() ? v.toBool() : true;
        break;
    default:
        break;
    }
}

void WebBrowserControl::applyDownloadControl(int dlctl)
{
    m_dlctl = dlctl;
    const DownloadControlPolicy p = downloadControlPolicy(dlctl);
    QWebEngineSettings* s = m_page->settings();
    s->setAttribute(QWebEngineSettings::AutoLoadImages, p.autoLoadImages);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, p.javascriptEnabled);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, p.pluginsEnabled);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, p.playbackRequiresUserGesture);
    m_filter->policy = p;
}

// --- navigation --------------------------------------------------------------

void WebBrowserControl::Navigate(const QString& URL) { Navigate2(URL); }

void WebBrowserControl::Navigate2(const QString& URL, int Flags, const QString& TargetFrameName,
                                  const QByteArray& PostData, const QString& Headers)
{
    const QUrl url = QUrl::fromUserInput(URL.trimmed());
    if (!url.isValid() || url.isEmpty())
        throw AppError(AppError::AutomationError, QStringLiteral("Invalid address: %1").arg(URL));
    QWebEngineHttpRequest request(url);
    for (const auto& h : parseHeaderLines(Headers))
        request.setHeader(h.first, h.second);
    if (!PostData.isEmpty()) {
        request.setMethod(QWebEngineHttpRequest::Post);
        request.setPostData(PostData);
    }
    m_postUrl = url;
    m_postData = PostData;
    m_postHeaders = Headers;
    m_page->load(request);
}

void WebBrowserControl::GoBack()
{
    if (!m_page->history()->canGoBack())
        throw AppError(AppError::AutomationError, QStringLiteral("No page to go back to"));
    m_page->triggerAction(QWebEnginePage::Back);
}

void WebBrowserControl::GoForward()
{
    if (!m_page->history()->canGoForward())
        throw AppError(AppError::AutomationError, QStringLiteral("No page to go forward to"));
    m_page->triggerAction(QWebEnginePage::Forward);
}

void WebBrowserControl::Refresh() { Refresh2(REFRESH_NORMAL); }

void WebBrowserControl::Refresh2(int Level)
{
    m_page->triggerAction(Level == REFRESH_COMPLETELY ? QWebEnginePage::ReloadAndBypassCache
                                                      : QWebEnginePage::Reload);
}

void WebBrowserControl::Stop() { m_page->triggerAction(QWebEnginePage::Stop); }

QString WebBrowserControl::LocationURL() const { return addresstext::ExactAddress(m_page->url()); }

QString WebBrowserControl::RequestedURL() const { return addresstext::ExactAddress(m_page->requestedUrl()); }

QString WebBrowserControl::LocationName() const
{
    const QString t = m_page->title();
    return t.isEmpty() ? addresstext::ForDisplay(LocationURL()) : t;
}

QString WebBrowserControl::RefusedRedirectText()
{
    return QStringLiteral("本页的地址转到了别处，未按所选编码重新读取");
}

QString WebBrowserControl::ReadAgainFailedText()
{
    return QStringLiteral("无法按所选编码重新读取本页");
}

void WebBrowserControl::SetTextEncoding(const QString& codec, std::function<void(EncodingOutcome)> done)
{
    const QUrl url = m_page->url();
    const int serial = ++m_encodingSerial;
    auto reloadIn = [this, url, codec] {
        m_encoding = codec;
        m_encodedUrl = url;
        m_page->settings()->setDefaultTextEncoding(codec);
        m_page->triggerAction(QWebEnginePage::Reload);
    };
    auto report = [this, done](EncodingOutcome outcome) {
        QTimer::singleShot(0, this, [done, outcome] {
            if (done)
                done(outcome);
        });
    };
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        reloadIn();
        report(EncodingOutcome::Reloaded);
        return;
    }
    if (!m_pendingTarget.isEmpty() && m_page->isLoading()) {
        // Another page is on its way: it replaces this one anyway.
        report(EncodingOutcome::Superseded);
        return;
    }
    if (m_failedPageShown) {
        // What shows is the engine's account of a load that failed (refused
        // by the download switches, offline, unreachable): there is no page of
        // this address to read again.
        emit StatusTextChange(ReadAgainFailedText());
        report(EncodingOutcome::Failed);
        return;
    }
    QVariantMap args;
    args[QStringLiteral("url")] = url.toString(QUrl::FullyEncoded);
    args[QStringLiteral("max")] = kMaxEncodedPage;
    QPointer<WebBrowserControl> self(this);
    m_agent->runInMainFrame(
        QLatin1String(kReadAgainOp), args, kReadAgainTimeoutMs,
        [self, serial, url, codec, done, reloadIn](const FrameResults& results) {
            if (!self)
                return;
            auto finish = [&](EncodingOutcome outcome) {
                if (done)
                    done(outcome);
            };
            if (serial != self->m_encodingSerial || (!self->m_pendingTarget.isEmpty() && self->m_page->isLoading())
                || self->m_page->url() != url) {
                finish(EncodingOutcome::Superseded); // a later choice or another page came first
                return;
            }
            const QVariantMap answer = results.isEmpty() ? QVariantMap() : results.first().value.toMap();
            const QString failed = answer.value(QStringLiteral("failed")).toString();
            if (failed == QLatin1String("size")) {
                reloadIn();
                finish(EncodingOutcome::Reloaded);
                return;
            }
            const QUrl finalUrl(answer.value(QStringLiteral("url")).toString());
            if (failed == QLatin1String("redirect") || (failed.isEmpty() && finalUrl.isValid() && !sameOrigin(finalUrl, url))) {
                emit self->StatusTextChange(RefusedRedirectText());
                finish(EncodingOutcome::RefusedRedirect);
                return;
            }
            const QByteArray body = QByteArray::fromBase64(answer.value(QStringLiteral("body")).toString().toLatin1());
            if (!failed.isEmpty() || !answer.contains(QStringLiteral("body")) || !finalUrl.isValid()) {
                emit self->StatusTextChange(ReadAgainFailedText());
                finish(EncodingOutcome::Failed);
                return;
            }
            if (body.size() > kMaxEncodedPage) {
                reloadIn();
                finish(EncodingOutcome::Reloaded);
                return;
            }
            // The charset given with the content outweighs whatever the
            // document itself declares or the engine would guess.
            QString mime = answer.value(QStringLiteral("type")).toString().section(u';', 0, 0).trimmed().toLower();
            if (mime.isEmpty())
                mime = QStringLiteral("text/html");
            self->m_encoding = codec;
            self->m_encodedUrl = finalUrl;
            self->m_page->settings()->setDefaultTextEncoding(codec);
            self->m_contentBase = finalUrl;
            self->m_failedPageShown = false;
            self->m_page->setContent(body, mime + QStringLiteral(";charset=") + codec, finalUrl);
            finish(EncodingOutcome::Shown);
        });
}

bool WebBrowserControl::ScriptWindows() const
{
    return m_page->settings()->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows);
}

void WebBrowserControl::SetScriptWindows(bool allowed)
{
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, allowed);
}

bool WebBrowserControl::Busy() const { return m_page->isLoading(); }
bool WebBrowserControl::CanGoBack() const { return m_page->history()->canGoBack(); }
bool WebBrowserControl::CanGoForward() const { return m_page->history()->canGoForward(); }

QList<WebBrowserControl::TravelLogEntry> WebBrowserControl::TravelLog(int flags) const
{
    QList<TravelLogEntry> out;
    QWebEngineHistory* h = m_page->history();
    const int current = h->currentItemIndex();
    if (flags & TLEF_RELATIVE_BACK)
        for (int i = current - 1; i >= 0; --i)
            out.append({h->itemAt(i).title(), addresstext::ExactAddress(h->itemAt(i).url())});
    if (flags & TLEF_RELATIVE_FORE)
        for (int i = current + 1; i < h->count(); ++i)
            out.append({h->itemAt(i).title(), addresstext::ExactAddress(h->itemAt(i).url())});
    return out;
}

void WebBrowserControl::TakeFormIfGet(std::function<void(const QString& URL)> taken)
{
    if (m_decidingForm)
        m_takeForm = std::move(taken);
}

bool WebBrowserControl::takeFormRequest(const QUrl& url, bool mainFrame, bool formSubmission,
                                        const QByteArray& method)
{
    if (!formSubmission)
        return false;
    for (qsizetype i = 0; i < m_awaitedForms.size(); ++i) {
        if (m_awaitedForms[i].mainFrame != mainFrame || m_awaitedForms[i].url != url)
            continue;
        const AwaitedForm form = m_awaitedForms.takeAt(i);
        // A body cannot be carried to another page: the submission goes on
        // in its frame as it was sent.
        if (method != "GET")
            return false;
        QTimer::singleShot(0, this, [taken = form.taken, address = addresstext::ExactAddress(url)] { taken(address); });
        return true;
    }
    return false;
}

bool WebBrowserControl::onAcceptNavigation(const QUrl& url, int type, bool isMainFrame)
{
    if (type == QWebEnginePage::NavigationTypeRedirect) {
        switch (classifyRedirect(url, isMainFrame, !m_pendingTarget.isEmpty())) {
        case RedirectStep::Follow:
            // A server's redirect continues the navigation already allowed.
            if (isMainFrame && !m_pendingTarget.isEmpty())
                m_pendingTarget = url;
            return true;
        case RedirectStep::AskAtRequest:
            // Whichever it turns out to be, the page's navigation under way
            // now goes to this address.
            if (isMainFrame)
                m_pendingTarget = url;
            m_awaitedRedirects.append({url, isMainFrame});
            while (m_awaitedRedirects.size() > kMaxAwaitedRedirects)
                m_awaitedRedirects.removeFirst();
            return true;
        case RedirectStep::NewNavigation:
            break;
        }
    }
    return askNavigation(url, type, isMainFrame);
}

bool WebBrowserControl::holdRedirectRequest(const QUrl& url, bool mainFrame, int requestKind)
{
    for (qsizetype i = 0; i < m_awaitedRedirects.size(); ++i) {
        if (m_awaitedRedirects[i].mainFrame != mainFrame || m_awaitedRedirects[i].url != url)
            continue;
        m_awaitedRedirects.removeAt(i);
        if (!redirectRequestIsNew(requestKind))
            return false; // a server's redirect: the navigation goes on
        return !askNavigation(url, NAVKIND_REDIRECT, mainFrame);
    }
    return false;
}

bool WebBrowserControl::askNavigation(const QUrl& url, int type, bool isMainFrame)
{
    QString address = addresstext::ExactAddress(url);
    if (m_host && url != m_translatedTarget) {
        QString translated = address;
        m_host->TranslateUrl(translated);
        if (translated != address && isMainFrame) {
            // Go to the host's address instead; that navigation asks again.
            m_translatedTarget = QUrl::fromUserInput(translated);
            QTimer::singleShot(0, this, [this, translated] { Navigate2(translated); });
            return false;
        }
    }
    m_translatedTarget.clear();

    QByteArray post;
    QString headers;
    if (isMainFrame && url == m_postUrl) {
        post = m_postData;
        headers = m_postHeaders;
    }
    if (isMainFrame) {
        m_postUrl.clear();
        m_postData.clear();
        m_postHeaders.clear();
    }
    if (isMainFrame && !m_encoding.isEmpty() && url != m_encodedUrl && url.scheme() != QLatin1String("data")) {
        // Another page: the encoding chosen for the last one does not hold.
        m_encoding.clear();
        m_encodedUrl.clear();
        m_page->settings()->setDefaultTextEncoding(QLatin1String(kUndeclaredTextEncoding));
    }
    bool cancel = false;
    const bool form = type == QWebEnginePage::NavigationTypeFormSubmitted;
    m_decidingForm = form;
    m_takeForm = nullptr;
    emit BeforeNavigate2(isMainFrame ? this : nullptr, address, type, QString(), post, headers, cancel);
    m_decidingForm = false;
    if (form && !cancel && m_takeForm
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        m_awaitedForms.append({url, isMainFrame, std::move(m_takeForm)});
        while (m_awaitedForms.size() > kMaxAwaitedForms)
            m_awaitedForms.removeFirst();
    }
    m_takeForm = nullptr;
    if (isMainFrame && !cancel) {
        // The page's address follows this navigation from now on; events
        // of an earlier one that arrive late are not this one's. Content the
        // control gives the page itself (the page read again in another
        // encoding) arrives as data but is reported under its own address.
        m_pendingTarget = url.scheme() == QLatin1String("data") && !m_contentBase.isEmpty() ? m_contentBase : url;
        m_certificateProblem = CertificateProblem();
    }
    if (isMainFrame)
        m_contentBase.clear();
    return !cancel;
}

void WebBrowserControl::onNewWindow(QWebEngineNewWindowRequest& request)
{
    QString address = addresstext::ExactAddress(request.requestedUrl());
    const QString requested = address;
    if (m_host)
        m_host->TranslateUrl(address);
    WebBrowserControl* target = nullptr;
    bool cancel = false;
    m_newWindowSize = request.requestedGeometry().size();
    emit NewWindow2(target, cancel);
    if (!cancel)
        emit NewWindow3(target, cancel, newWindowFlags(request.isUserInitiated()), LocationURL(), address);
    m_newWindowSize = QSize();
    if (cancel)
        return; // not taken: the engine opens nothing
    if (!target) {
        // Nobody gave a control: the new window is a window of its own.
        target = new WebBrowserControl(nullptr, m_page->profile());
        target->setAttribute(Qt::WA_DeleteOnClose);
        const QRect g = request.requestedGeometry();
        target->resize(g.width() > 0 ? g.width() : 800, g.height() > 0 ? g.height() : 600);
        target->show();
    }
    // Made for this window (the host's new page, or the window above): a
    // control that already shows a document is not.
    if (target->m_page->url().isEmpty() || target->m_page->url() == QUrl(QStringLiteral("about:blank")))
        target->m_madeForNewWindow = true;
    // The window's address may turn into a download: it is this page's.
    NotePageAddress(target->m_page, request.requestedUrl());
    request.openIn(target->m_page);
    if (address != requested)
        target->Navigate2(address);
}

bool WebBrowserControl::MadeForNewWindowAndEmpty() const
{
    // No document came (the page has no address but the empty document a
    // new window starts with), and no script wrote a title into that one.
    const QString url = addresstext::ExactAddress(m_page->url());
    const QString title = m_page->title();
    return m_madeForNewWindow && (url.isEmpty() || url == QLatin1String("about:blank"))
        && (title.isEmpty() || title == url);
}

void WebBrowserControl::CloseAsPageAsked()
{
    bool cancel = false;
    emit WindowClosing(!isWindow(), cancel);
    if (!cancel && isWindow())
        close();
}

void WebBrowserControl::ReportWindowSize(const QSize& size)
{
    if (size.width() > 0)
        emit WindowSetWidth(size.width());
    if (size.height() > 0)
        emit WindowSetHeight(size.height());
}

void WebBrowserControl::onUrlChanged(const QUrl& url)
{
    const QString address = addresstext::ExactAddress(url);
    if (!m_pendingTarget.isEmpty() && url != m_pendingTarget) {
        // The page commits an earlier navigation while a later one is
        // under way: it will be replaced at once, and its address must not
        // follow the later one's.
        checkCommandState();
        return;
    }
    const bool ownCommit = m_pendingTarget == url;
    m_pendingTarget.clear();
    if (m_page->isLoading() && m_readyState == READYSTATE_LOADING && !m_navigated) {
        // The address changes when the new document is committed: the
        // navigation is complete, its document still loading.
        m_navigated = true;
        m_readyState = READYSTATE_INTERACTIVE;
        m_reportedUrl = address;
        emit NavigateComplete2(this, address);
    } else if (address != m_reportedUrl || (ownCommit && m_loadMerged)) {
        // A navigation inside the document (a fragment, history.pushState,
        // back or forward between such entries), or a new document whose
        // load the engine counted as part of the load before it (also one
        // at the address reported last: it is a new document all the same).
        m_reportedUrl = address;
        const bool newDocument = ownCommit && m_loadMerged;
        m_sameDocument = !newDocument;
        emit NavigateComplete2(this, address);
        m_sameDocument = false;
        if (newDocument)
            awaitMergedDocument(url);
    }
    checkCommandState();
}

void WebBrowserControl::awaitMergedDocument(const QUrl& url)
{
    // The engine reports no load of its own for this document: it is
    // complete when the document says so.
    m_loadMerged = false;
    m_navigated = true;
    m_readyState = READYSTATE_INTERACTIVE;
    m_agent->documentReplaced();
    const int serial = ++m_mergedSerial;
    // Each look holds the next one; the poll itself holds no reference to
    // itself, so it goes once nothing waits for it.
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = poll;
    QPointer<WebBrowserControl> self(this);
    *poll = [this, self, weak, serial, url] {
        const auto again = weak.lock();
        if (!again || !self || serial != m_mergedSerial)
            return; // a later load took over
        m_page->runJavaScript(QStringLiteral("document.readyState + ' ' + location.href"),
                              QWebEngineScript::ApplicationWorld, [this, self, again, serial, url](const QVariant& v) {
                                  if (!self || serial != m_mergedSerial)
                                      return;
                                  if (v.toString() == QStringLiteral("complete ") + addresstext::ExactAddress(url)
                                      && !m_page->isLoading()) {
                                      ++m_mergedSerial;
                                      completeLoad(QWebEngineLoadingInfo::LoadSucceededStatus, url, 0);
                                  } else {
                                      QTimer::singleShot(20, this, [again] { (*again)(); });
                                  }
                              });
    };
    (*poll)();
}

void WebBrowserControl::onLoadingChanged(int status, const QUrl& url, int errorCode)
{
    switch (status) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        ++m_mergedSerial;
        ++m_encodingSerial;
        m_loadMerged = false;
        m_readyState = READYSTATE_LOADING;
        m_navigated = false;
        m_documentEncoding.clear();
        m_agent->documentReplaced();
        emit DownloadBegin();
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (!m_pendingTarget.isEmpty() && url != m_pendingTarget) {
            // The end of an earlier navigation while a later one is under
            // way: the engine counts the later one's document as part of
            // this load and reports no load for it. The load goes on until
            // that document is complete.
            m_loadMerged = true;
            break;
        }
        completeLoad(status, url, errorCode);
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_pendingTarget.clear();
        completeLoad(status, url, errorCode);
        break;
    default:
        break;
    }
}

void WebBrowserControl::completeLoad(int status, const QUrl& url, int errorCode)
{
    if (url == m_pendingTarget)
        m_pendingTarget.clear();
    m_readyState = READYSTATE_COMPLETE;
    if (status != QWebEngineLoadingInfo::LoadStoppedStatus)
        m_failedPageShown = status == QWebEngineLoadingInfo::LoadFailedStatus;
    m_agent->loadEnded();
    if (status == QWebEngineLoadingInfo::LoadSucceededStatus) {
        // The encoding the engine read the document in (declared, or
        // detected from its bytes), whether the document itself declares
        // one, and its type. Counted by a selector: no element of the page
        // gets an object in the program's world.
        QPointer<WebBrowserControl> self(this);
        const int serial = m_encodingSerial;
        m_page->runJavaScript(
            QStringLiteral("[String(document.characterSet), document.querySelectorAll("
                           "'meta[charset], meta[http-equiv=\"content-type\" i][content*=\"charset\" i]').length > 0,"
                           " String(document.contentType)]"),
            QWebEngineScript::ApplicationWorld, [self, serial, url](const QVariant& v) {
                if (!self || serial != self->m_encodingSerial)
                    return;
                const QVariantList answer = v.toList();
                if (answer.size() != 3)
                    return;
                self->m_documentEncoding = answer.at(0).toString();
                self->checkUndeclaredEncoding(url, answer.at(1).toBool(), answer.at(2).toString());
            });
    }
    checkCommandState();
    emit ProgressChange(-1, kProgressMax);
    if (status == QWebEngineLoadingInfo::LoadStoppedStatus && !m_navigated)
        emit NavigateStopped(this, LocationURL());
    if (status != QWebEngineLoadingInfo::LoadStoppedStatus) {
        if (!m_navigated) {
            m_navigated = true;
            m_reportedUrl = addresstext::ExactAddress(url);
            emit NavigateComplete2(this, addresstext::ExactAddress(url));
        }
        if (status == QWebEngineLoadingInfo::LoadFailedStatus) {
            if (!m_certificateProblem.url.isEmpty())
                showOwnPage(CertificatePageHtml(url, m_certificateProblem.code));
            else if (IsWebOffline() && isNetworkUrl(url))
                showOwnPage(OfflinePageHtml(url));
            bool cancel = false;
            emit NavigateError(this, addresstext::ExactAddress(url), errorCode, cancel);
        }
    }
    emit DownloadComplete();
    if (status != QWebEngineLoadingInfo::LoadStoppedStatus)
        emit DocumentComplete(this, addresstext::ExactAddress(url));
}

void WebBrowserControl::checkUndeclaredEncoding(const QUrl& url, bool declaredInDocument, const QString& type)
{
    // The engine reads a page that declares no encoding in UTF-8 unless its
    // detector sees a legacy encoding in the bytes; for Chinese text that is
    // GBK, as it should be. Only where it picked another encoding are the
    // bytes themselves asked.
    const QString inForce = m_documentEncoding;
    LoadedDocumentEncoding d;
    d.userChoseEncoding = !m_encoding.isEmpty();
    d.declaredInDocument = declaredInDocument;
    d.failedPageShown = m_failedPageShown;
    d.stillAtAddress = m_page->url() == url;
    d.scheme = url.scheme();
    d.type = type;
    d.inForce = inForce;
    d.readAgainBefore = m_readInOwnEncoding.contains(url);
    if (!NeedsSecondRead(d))
        return;
    QVariantMap args;
    args[QStringLiteral("url")] = url.toString(QUrl::FullyEncoded);
    args[QStringLiteral("max")] = kMaxEncodedPage;
    args[QStringLiteral("cache")] = QStringLiteral("force-cache");
    QPointer<WebBrowserControl> self(this);
    const int serial = m_encodingSerial;
    m_agent->runInMainFrame(QLatin1String(kReadAgainOp), args, kReadAgainTimeoutMs,
                            [self, serial, url, inForce](const FrameResults& results) {
        if (!self || serial != self->m_encodingSerial || self->m_page->url() != url || !self->m_encoding.isEmpty())
            return;
        const QVariantMap answer = results.isEmpty() ? QVariantMap() : results.first().value.toMap();
        if (!answer.value(QStringLiteral("failed")).toString().isEmpty() || !answer.contains(QStringLiteral("body")))
            return;
        const QByteArray body = QByteArray::fromBase64(answer.value(QStringLiteral("body")).toString().toLatin1());
        const SecondReadOutcome outcome = AfterSecondRead(answer.value(QStringLiteral("type")).toString(), body, inForce);
        switch (outcome.action) {
        case SecondReadOutcome::Keep:
            return;
        case SecondReadOutcome::NoteUtf8:
            self->m_documentEncoding = outcome.encoding;
            return;
        case SecondReadOutcome::ShowAgain:
            // Shown again in its own encoding, once for this address in this
            // window (going back to it later keeps what the engine reads).
            if (self->m_readInOwnEncoding.size() >= kMaxReadInOwnEncoding)
                self->m_readInOwnEncoding.clear();
            self->m_readInOwnEncoding.insert(url);
            self->SetTextEncoding(outcome.encoding);
            return;
        }
    });
}

void WebBrowserControl::showOwnPage(const QString& page)
{
    // The engine's account of the refused request names the engine and an
    // error code, and guesses the site may be unreachable; in its place the
    // document says what is going on. Written from the program's own script
    // world, as data: nothing of the address runs or becomes markup.
    const QByteArray html = QJsonDocument(QJsonArray{page}).toJson(QJsonDocument::Compact);
    m_page->runJavaScript(QStringLiteral("document.documentElement.innerHTML = %1[0];").arg(QString::fromUtf8(html)),
                          QWebEngineScript::ApplicationWorld);
}

void WebBrowserControl::checkCommandState()
{
    const bool back = m_page->history()->canGoBack();
    const bool forward = m_page->history()->canGoForward();
    if (forward != m_canForward) {
        m_canForward = forward;
        emit CommandStateChange(CSC_NAVIGATEFORWARD, forward);
    }
    if (back != m_canBack) {
        m_canBack = back;
        emit CommandStateChange(CSC_NAVIGATEBACK, back);
    }
}

// --- host callbacks ---------------------------------------------------------

int WebBrowserControl::showPageMessage(const QString& text, int type)
{
    const QString caption = m_page->url().host();
    int result = IDOK;
    if (m_host && m_host->ShowMessage(text, caption, type, result))
        return result;
    QMessageBox box(QMessageBox::Warning, caption, text,
                    (type & MB_OKCANCEL) ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, this);
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}

bool WebBrowserControl::showPagePrompt(const QString& text, const QString& defaultValue, QString* result)
{
    QString value = defaultValue;
    bool accepted = false;
    if (!(m_host && m_host->ShowPrompt(text, value, accepted)))
        value = QInputDialog::getText(this, m_page->url().host(), text, QLineEdit::Normal, defaultValue, &accepted);
    if (accepted && result)
        *result = value;
    return accepted;
}

bool WebBrowserControl::onContextMenu(const ContextMenuInfo& info)
{
    return m_host && m_host->ShowContextMenu(info);
}

void WebBrowserControl::watchInputWidget(QObject* child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool WebBrowserControl::TranslateAccelerator(QKeyEvent* key)
{
    if (!key)
        return false;
    if (m_host && m_host->TranslateAccelerator(*key))
        return true;
    if (key->type() != QEvent::KeyPress)
        return false;
    // The control's own keys.
    switch (controlKeyOf(key->key(), key->modifiers())) {
    case ControlKey::None:
        return false;
    case ControlKey::Back:
        if (m_page->history()->canGoBack())
            m_page->triggerAction(QWebEnginePage::Back);
        return true;
    case ControlKey::Forward:
        if (m_page->history()->canGoForward())
            m_page->triggerAction(QWebEnginePage::Forward);
        return true;
    case ControlKey::BackOutsideField:
    case ControlKey::ForwardOutsideField: {
        // The key goes on to the page (a field deletes with it); the
        // document tells later whether a field has the focus.
        const bool back = controlKeyOf(key->key(), key->modifiers()) == ControlKey::BackOutsideField;
        const QUrl at = m_page->url();
        QPointer<WebBrowserControl> self(this);
        HasEditableFocus([self, back, at](bool editable) {
            if (!self || editable || self->m_page->url() != at)
                return;
            if (back && self->m_page->history()->canGoBack())
                self->m_page->triggerAction(QWebEnginePage::Back);
            else if (!back && self->m_page->history()->canGoForward())
                self->m_page->triggerAction(QWebEnginePage::Forward);
        });
        return false;
    }
    case ControlKey::Refresh:
        Refresh2(REFRESH_NORMAL);
        return true;
    case ControlKey::RefreshCompletely:
        Refresh2(REFRESH_COMPLETELY);
        return true;
    case ControlKey::Stop:
        // The page still sees Esc (its own dialogs close with it).
        if (m_page->isLoading())
            Stop();
        return false;
    case ControlKey::Find:
        ShowFindDialog();
        return true;
    }
    return false;
}

void WebBrowserControl::HasEditableFocus(std::function<void(bool)> callback)
{
    // Through the frames that have the focus, as far as the program's world
    // may look: a frame of another origin counts as a field.
    QPointer<WebBrowserControl> self(this);
    m_page->runJavaScript(
        QStringLiteral("(function() { var d = document;"
                       " for (var depth = 0; d && depth < 32; ++depth) {"
                       "  if (String(d.designMode).toLowerCase() === 'on') return true;"
                       "  var a = d.activeElement; if (!a) return false;"
                       "  if (a.isContentEditable) return true;"
                       "  var t = String(a.tagName).toUpperCase();"
                       "  if (t === 'TEXTAREA' || t === 'SELECT') return true;"
                       "  if (t === 'INPUT') return !/^(button|checkbox|radio|submit|reset|image|file|range|color|hidden)$/i"
                       "   .test(String(a.type));"
                       "  if (t !== 'IFRAME' && t !== 'FRAME') return false;"
                       "  var inner = null; try { inner = a.contentDocument; } catch (e) {}"
                       "  if (!inner) return true; d = inner; }"
                       " return true; })()"),
        QWebEngineScript::ApplicationWorld, [self, callback](const QVariant& v) {
            if (self && callback)
                callback(!v.isValid() || v.toBool());
        });
}

void WebBrowserControl::ShowFindDialog()
{
    if (!m_findDialog) {
        auto* dialog = new QDialog(window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("查找"));
        auto* layout = new QGridLayout(dialog);
        auto* label = new QLabel(QStringLiteral("查找内容(&N):"), dialog);
        auto* text = new QLineEdit(dialog);
        text->setObjectName(QStringLiteral("findText"));
        label->setBuddy(text);
        auto* matchCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), dialog);
        auto* up = new QCheckBox(QStringLiteral("向上(&U)"), dialog);
        auto* next = new QPushButton(QStringLiteral("查找下一个(&F)"), dialog);
        next->setObjectName(QStringLiteral("findNext"));
        next->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("取消"), dialog);
        auto* status = new QLabel(dialog);
        status->setObjectName(QStringLiteral("findStatus"));
        layout->addWidget(label, 0, 0);
        layout->addWidget(text, 0, 1);
        layout->addWidget(next, 0, 2);
        layout->addWidget(matchCase, 1, 0);
        layout->addWidget(up, 1, 1);
        layout->addWidget(cancel, 1, 2);
        layout->addWidget(status, 2, 0, 1, 3);
        QPointer<QLabel> shown(status);
        connect(next, &QPushButton::clicked, this, [this, text, matchCase, up, shown] {
            if (text->text().isEmpty())
                return;
            FindText(text->text(), up->isChecked(), matchCase->isChecked(), [shown](int matches) {
                if (shown)
                    shown->setText(matches > 0 ? QString() : QStringLiteral("找不到该内容。"));
            });
        });
        connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
        m_findDialog = dialog;
    }
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

void WebBrowserControl::HasFocusedElement(std::function<void(bool)> callback)
{
    // Asked in the program's own script world: the page's scripts cannot
    // change the answer's meaning, only which element is focused.
    QPointer<WebBrowserControl> self(this);
    m_page->runJavaScript(QStringLiteral("(function() { var a = document.activeElement;"
                                         " return !!a && a !== document.body && a !== document.documentElement; })()"),
                          QWebEngineScript::ApplicationWorld, [self, callback](const QVariant& v) {
                              if (self && callback)
                                  callback(v.toBool());
                          });
}

void WebBrowserControl::BodyElements(std::function<void(int, const QString&)> callback)
{
    // Counted by a selector, so that no element of an ordinary page gets an
    // object in the program's world: the first element object of a world
    // makes the engine build that world's whole element interface, about
    // half a megabyte in every page's process. Only the element of a body
    // with one element is looked at.
    QPointer<WebBrowserControl> self(this);
    m_page->runJavaScript(QStringLiteral("(function() { var all = ':root > body *, :root > frameset *';"
                                         " var n = document.querySelectorAll(all).length;"
                                         " return [n, n === 1 ? String(document.querySelector(all).tagName) : '']; })()"),
                          QWebEngineScript::ApplicationWorld, [self, callback](const QVariant& v) {
                              if (!self || !callback)
                                  return;
                              const QVariantList answer = v.toList();
                              if (answer.size() != 2)
                                  callback(0, QString());
                              else
                                  callback(answer.at(0).toInt(), answer.at(1).toString());
                          });
}

QWidget* WebBrowserControl::InputWidget() const
{
    return m_view->focusProxy() ? m_view->focusProxy() : m_view;
}

bool WebBrowserControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        switch (event->type()) {
        case QEvent::ChildAdded:
            watchInputWidget(static_cast<QChildEvent*>(event)->child());
            break;
        // The view takes the drags over the page (its input widget passes
        // them on).
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return handleDragEvent(watched, event);
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        emit DocumentFocusIn();
        break;
    case QEvent::Wheel: {
        // The wheel with Ctrl held steps the text size, a notch at a time.
        auto* wheel = static_cast<QWheelEvent*>(event);
        if ((wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) != Qt::ControlModifier) {
            m_zoomWheel = 0;
            break;
        }
        m_zoomWheel += wheel->angleDelta().y();
        const int notches = m_zoomWheel / QWheelEvent::DefaultDeltasPerStep;
        m_zoomWheel %= QWheelEvent::DefaultDeltasPerStep;
        const int size = textSizeAfterWheel(m_textSize, notches);
        if (size != m_textSize) {
            m_textSize = size;
            m_page->setZoomFactor(textSizeZoom(m_textSize));
        }
        return true;
    }
    default:
        break;
    }
    return false;
}

// --- covered pages ------------------------------------------------------------

void WebBrowserControl::SetCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    applyPageVisibility();
}

void WebBrowserControl::applyPageVisibility()
{
    // A whole-page capture needs the page drawn. The view of a covered page
    // is hidden as well: a shown view is drawn into every composition of the
    // main window, covered or not, and sixty of them made each repaint of
    // the window sixty times the work. Its last picture stays with it, so
    // that uncovered it shows at once. The engine's view of a control that
    // is not shown stands.
    const bool drawn = !m_covered || m_captureCallback;
    m_view->setVisible(drawn);
    if (isVisible())
        m_page->setVisible(drawn);
}

void WebBrowserControl::showEvent(QShowEvent* event)
{
    // The view, shown before its parent, has told the engine the page is
    // visible; a covered page is not.
    QWidget::showEvent(event);
    if (m_covered)
        applyPageVisibility();
}

// --- commands ---------------------------------------------------------------

namespace {
QPageLayout& printLayout()
{
    static QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                              QPageLayout::Millimeter);
    return layout;
}
} // namespace

QPageLayout WebBrowserControl::PrintLayout() { return printLayout(); }

void WebBrowserControl::SetPrintLayout(const QPageLayout& layout)
{
    if (layout.isValid())
        printLayout() = layout;
}

int WebBrowserControl::QueryStatusWB(int cmdID) const
{
    switch (cmdID) {
    case OLECMDID_SAVEAS:
    case OLECMDID_PRINT:
    case OLECMDID_PRINTPREVIEW:
    case OLECMDID_PAGESETUP:
    case OLECMDID_ZOOM:
    case OLECMDID_OPTICAL_ZOOM:
    case OLECMDID_FIND:
        return OLECMDF_SUPPORTED | OLECMDF_ENABLED;
    default:
        return 0;
    }
}

void WebBrowserControl::ExecWB(int cmdID, int cmdexecopt, const QVariant& in, QVariant* out)
{
    switch (cmdID) {
    case OLECMDID_SAVEAS: {
        QString path = in.toString();
        int filterIndex = 0;
        if (path.isEmpty()) {
            if (cmdexecopt == OLECMDEXECOPT_DONTPROMPTUSER)
                throw AppError(AppError::InvalidProcedureCall, QStringLiteral("No file to save the page to"));
            const SaveFileProposal proposal{QStringLiteral("保存网页"), PageSaveFilter(), m_page->title(),
                                            QStringLiteral("mht")};
            filterIndex = 1;
            if (!m_host || !m_host->ChooseSaveFile(proposal, path, filterIndex))
                throw AppError(AppError::InvalidProcedureCall, QStringLiteral("No save dialog to ask for a file"));
            if (path.isEmpty())
                return;
        }
        static constexpr QWebEngineDownloadRequest::SavePageFormat kFormats[] = {
            QWebEngineDownloadRequest::MimeHtmlSaveFormat, QWebEngineDownloadRequest::CompleteHtmlSaveFormat,
            QWebEngineDownloadRequest::SingleHtmlSaveFormat};
        // Into a folder of its own beside the file, which the page replaces
        // only once the engine wrote it whole; a failure is reported.
        PageSave::Start(m_page, path, kFormats[int(pageSaveKind(path, filterIndex))], this);
        return;
    }
    case OLECMDID_PRINT: {
        auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        printer->setPageLayout(printLayout());
        if (cmdexecopt != OLECMDEXECOPT_DONTPROMPTUSER) {
            const bool accepted = m_printDialog ? m_printDialog(*printer, this) : [&] {
                QPrintDialog dialog(printer.get(), this);
                return dialog.exec() == QDialog::Accepted;
            }();
            if (!accepted)
                return;
        }
        const QString file = PrintTargetFile(printer->outputFileName());
        if (!file.isEmpty()) {
            // The engine's own PDF, its text as text, made while the window
            // goes on. The status text says how this print ended: an
            // earlier print's success does not stay after a failure.
            QPointer<WebBrowserControl> self(this);
            PrintToFile::Start(m_page, file, printer->pageLayout(),
                               PrintedPages(printer->printRange(), printer->pageRanges()), this, [self, file](bool ok) {
                                   if (self)
                                       emit self->StatusTextChange(PrintedToFileText(file, ok));
                               });
            return;
        }
        // The engine draws each page as a picture for the printer, in a
        // thread of its own, at the printer's resolution.
        printer->setResolution(PrinterResolution(printer->supportedResolutions()));
        QPrinter* printing = printer.release();
        connect(m_view, &QWebEngineView::printFinished, this, [printing](bool) { delete printing; },
                Qt::SingleShotConnection);
        m_view->print(printing);
        return;
    }
    case OLECMDID_PRINTPREVIEW: {
        // The page as it prints, in the desktop's document viewer. The file
        // goes in this run's private folder under a name nobody can guess:
        // no other user can read it, plant a link in its place or swap it
        // before the viewer opens it.
        const QString dir = shell::ProgramTempFolder();
        if (dir.isEmpty())
            throw AppError(AppError::PathNotFound, QStringLiteral("No private folder for the print preview"));
        const QString path = QDir(dir).filePath(QStringLiteral("preview-%1.pdf").arg(RandomHex(12)));
        // Each preview opens its own file, also when two are made at once.
        auto finished = std::make_shared<QMetaObject::Connection>();
        *finished = connect(m_page, &QWebEnginePage::pdfPrintingFinished, this,
                            [finished, path](const QString& file, bool ok) {
                                if (file != path)
                                    return;
                                QObject::disconnect(*finished);
                                if (ok)
                                    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
                            });
        m_page->printToPdf(path, printLayout());
        return;
    }
    case OLECMDID_PAGESETUP: {
        // Works without any printer installed: the choice is kept for the
        // next print and preview of every page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(printLayout());
        QPageSetupDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            SetPrintLayout(printer.pageLayout());
        return;
    }
    case OLECMDID_ZOOM:
        if (!in.isValid() || in.isNull()) {
            if (out)
                *out = m_textSize;
            return;
        }
        if (in.toInt() < 0 || in.toInt() > 4)
            throw AppError(AppError::InvalidProcedureCall, QStringLiteral("Text size out of range"));
        m_textSize = in.toInt();
        m_page->setZoomFactor(textSizeZoom(m_textSize));
        if (out)
            *out = m_textSize;
        return;
    case OLECMDID_OPTICAL_ZOOM:
        if (in.isValid() && !in.isNull()) {
            const int percent = in.toInt();
            if (percent < 10 || percent > 1000)
                throw AppError(AppError::InvalidProcedureCall, QStringLiteral("Zoom out of range"));
            m_page->setZoomFactor(percent / 100.0);
        }
        if (out)
            *out = qRound(m_page->zoomFactor() * 100);
        return;
    case OLECMDID_FIND:
        FindText(in.toString(), false, false);
        return;
    default:
        throw AppError(AppError::InvalidProcedureCall, QStringLiteral("Command %1 not supported").arg(cmdID));
    }
}

double WebBrowserControl::Zoom() const { return m_page->zoomFactor(); }
void WebBrowserControl::SetZoom(double factor) { m_page->setZoomFactor(factor); }

void WebBrowserControl::FindText(const QString& text, bool backward, bool matchCase, std::function<void(int)> callback)
{
    QWebEnginePage::FindFlags flags;
    if (backward)
        flags |= QWebEnginePage::FindBackward;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    // The same text with the same options finds the next match; anything
    // else starts a new search (the engine would take the same text with
    // other options as "find next" and keep the old options).
    if (text != m_findText || int(flags) != m_findFlags)
        m_page->findText(QString());
    m_findText = text;
    m_findFlags = int(flags);
    m_page->findText(text, flags, [callback](const QWebEngineFindTextResult& r) {
        if (callback)
            callback(r.numberOfMatches());
    });
}

QImage WebBrowserControl::CaptureVisibleArea() const { return m_view->grab().toImage(); }

void WebBrowserControl::CaptureWholePage(std::function<void(const QImage&)> callback)
{
    if (m_captureCallback) {
        // One capture at a time.
        QTimer::singleShot(0, this, [callback] { callback(QImage()); });
        return;
    }
    m_captureCallback = std::move(callback);
    applyPageVisibility();
    // The page's own measure of its size is current; the engine's contents
    // size may lag behind the last layout.
    m_page->runJavaScript(
        QStringLiteral("(function(){ var d = document.documentElement, b = document.body || d;"
                       " return Math.max(d.scrollWidth, b.scrollWidth) + ',' +"
                       " Math.max(d.scrollHeight, b.scrollHeight); })()"),
        QWebEngineScript::ApplicationWorld, [this](const QVariant& v) {
            if (!m_captureCallback)
                return;
            const QStringList wh = v.toString().split(QLatin1Char(','));
            const double z = m_page->zoomFactor();
            const QSizeF contents = wh.size() == 2 ? QSizeF(wh[0].toDouble() * z, wh[1].toDouble() * z)
                                                   : m_page->contentsSize() * z;
            const QSize target(qBound(1, qMax(m_view->width(), qCeil(contents.width())), kMaxCaptureSide),
                               qBound(1, qMax(m_view->height(), qCeil(contents.height())), kMaxCaptureSide));
            captureAtSize(target);
        });
}

void WebBrowserControl::captureAtSize(const QSize& target)
{
    if (target == m_view->size()) {
        finishCapture(CaptureVisibleArea());
        return;
    }
    m_captureSize = target;
    m_captureSized = false;
    layout()->setEnabled(false);
    m_view->resize(target);
    // Give up when the page never draws at the new size.
    m_captureTimer = new QTimer(this);
    m_captureTimer->setSingleShot(true);
    connect(m_captureTimer, &QTimer::timeout, this, [this] {
        const QImage now = m_view->grab().toImage();
        finishCapture(m_captureSized && now.size() == m_captureSize ? now : QImage());
    });
    m_captureTimer->start(15000);
    // Once the page has the new size it draws the rest of itself. The
    // picture is taken when it has changed from the first look at the new
    // size and then stayed the same for most of a second (on a busy machine
    // the engine draws a tall page in parts, with pauses between them); a
    // page that shows no change at all is taken after two seconds of rest.
    auto settle = std::make_shared<std::function<void()>>();
    auto first = std::make_shared<QImage>();
    auto last = std::make_shared<QImage>();
    auto same = std::make_shared<int>(0);
    *settle = [this, settle, first, last, same] {
        if (!m_captureCallback)
            return;
        const QImage now = m_view->grab().toImage();
        if (first->isNull())
            *first = now;
        *same = (now.size() == m_captureSize && now == *last) ? *same + 1 : 0;
        *last = now;
        const bool changed = now != *first;
        if ((changed && *same >= 8) || *same >= 20)
            finishCapture(now);
        else
            QTimer::singleShot(100, this, [settle] { (*settle)(); });
    };
    // Ask the page for its viewport until it has the new size.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, poll, settle] {
        if (!m_captureCallback || m_captureSized)
            return;
        m_page->runJavaScript(QStringLiteral("window.innerWidth + ',' + window.innerHeight"),
                              QWebEngineScript::ApplicationWorld, [this, poll, settle](const QVariant& v) {
                                  if (!m_captureCallback)
                                      return;
                                  const QStringList wh = v.toString().split(QLatin1Char(','));
                                  const double z = m_page->zoomFactor();
                                  if (wh.size() == 2 && qAbs(wh[0].toDouble() * z - m_captureSize.width()) < 2
                                      && qAbs(wh[1].toDouble() * z - m_captureSize.height()) < 2) {
                                      m_captureSized = true;
                                      (*settle)();
                                  } else {
                                      QTimer::singleShot(20, this, [poll] { (*poll)(); });
                                  }
                              });
    };
    (*poll)();
}

void WebBrowserControl::finishCapture(const QImage& image)
{
    if (!m_captureCallback)
        return;
    auto callback = std::move(m_captureCallback);
    m_captureCallback = nullptr;
    if (m_covered)
        applyPageVisibility();
    m_captureSized = false;
    if (m_captureTimer) {
        m_captureTimer->deleteLater();
        m_captureTimer = nullptr;
    }
    layout()->setEnabled(true);
    m_view->resize(size());
    layout()->activate();
    callback(image);
}

void WebBrowserControl::ExecScript(const QString& code, std::function<void(const QVariant&)> callback)
{
    m_page->runJavaScript(code, QWebEngineScript::MainWorld, [callback](const QVariant& v) {
        if (callback)
            callback(v);
    });
}

void WebBrowserControl::runMainFrameScript(const QString& code, std::function<void(bool)> done)
{
    // Run from the program's side the script is not subject to the page's
    // Content-Security-Policy; it does not run while the page's scripts are
    // switched off. Whether it ran is read afterwards from the mark it left
    // (the two scripts run in this order in the same document).
    const QString token = newToken();
    m_page->runJavaScript(markedScript(code, token), QWebEngineScript::MainWorld, [](const QVariant&) {});
    m_page->runJavaScript(QStringLiteral("(function () { var root = document.documentElement; if (!root) return '';"
                                         " var v = root.getAttribute('%1'); root.removeAttribute('%1'); return v || ''; })()")
                              .arg(QLatin1String(kRanAttribute)),
                          QWebEngineScript::ApplicationWorld,
                          [token, done](const QVariant& v) { done(v.toString() == token); });
}

void WebBrowserControl::RunPageScript(const std::optional<QString>& frame, const QString& code,
                                      std::function<void(const FrameResults&)> done, std::function<void()> returned)
{
    QPointer<WebBrowserControl> self(this);
    auto mainFrameResult = [](bool ran) {
        FrameResult r;
        r.answered = true;
        r.value = ran;
        return r;
    };
    if (frame && frame->isEmpty()) {
        runMainFrameScript(code, [self, done, returned, mainFrameResult](bool ran) {
            if (!self)
                return;
            if (returned)
                returned();
            if (done)
                done({mainFrameResult(ran)});
        });
        return;
    }
    const QString token = newToken();
    QVariantMap args;
    args[QStringLiteral("code")] = markedScript(code, token);
    args[QStringLiteral("token")] = token;
    if (frame) {
        m_agent->runIn(*frame, QLatin1String(kRunPageScriptOp), args, [done, returned](const FrameResults& results) {
            if (returned)
                returned();
            if (done)
                done(results);
        });
        return;
    }
    // The page first, then every frame; one answer for all. The run is over
    // once every frame answered or was given up: what the frames' scripts
    // open meanwhile is the program's.
    runMainFrameScript(code, [self, done, returned, mainFrameResult, args](bool ran) {
        if (!self)
            return;
        const FrameResult top = mainFrameResult(ran);
        self->m_agent->runInSubFrames(QLatin1String(kRunPageScriptOp), args,
                                      [done, returned, top](const FrameResults& frames) {
                                          if (returned)
                                              returned();
                                          if (done)
                                              done(FrameResults{top} + frames);
                                      });
    });
}

void WebBrowserControl::RunAgent(const QString& op, const QVariant& args,
                                 std::function<void(const FrameResults&)> callback)
{
    m_agent->run(op, args, std::move(callback));
}

void WebBrowserControl::RunAgentIn(const QString& framePath, const QString& op, const QVariant& args,
                                   std::function<void(const FrameResults&)> callback)
{
    m_agent->runIn(framePath, op, args, std::move(callback));
}

void WebBrowserControl::ShowSecurityReport()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("安全报告"),
                    SecurityReportText(LocationURL(), m_certificateProblem), QMessageBox::Ok, this);
    if (!m_certificateProblem.url.isEmpty())
        box.setIcon(QMessageBox::Warning);
    box.exec();
}

int SetRetiredPageKeepMs(int ms) { return std::exchange(retiredPageKeepMs(), ms); }

} // namespace webctl
