// The page window's handlers of the control's events and of the host's
// events it takes part in.
#include "pagehost/frmBrowser.h"
#include "platform/addresstext.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "platform/AppError.h"
#include "platform/hook.h"
#include "platform/plainfile.h"
#include "platform/webctl.h"
#include "uikit/cPopMenu.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <memory>
#include <QPushButton>
#include <QTimer>

using namespace webctl;

namespace {

int ReadGeneralInt(const QString& key, int def)
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return ini.ReadInt(QStringLiteral("General"), key, def);
}

// Frame-agent operation: sets the font of the frame's body text. The font
// name arrives as data, never as code.
constexpr auto kApplyFontOp = "pagehost.applyFont";
// Frame-agent operation: the frame's viewport size and the content box of
// each of its child frames (in the order of window.frames) in its viewport.
constexpr auto kFrameBoxesOp = "pagehost.frameBoxes";
// Frame-agent operations of the element menu. When the menu opens, the
// element at a point of one frame is kept, with its markup of that moment,
// in the agent's own world of that frame's document (the page cannot reach
// it), bound to a one-off token the program made for this menu. The chosen
// command goes to every frame with the token: only the document that keeps
// an element under that token acts, whichever frame it is in by then, and
// only once; every other document does nothing. Nothing read from a
// document is ever written into another.
constexpr auto kElementAtOp = "pagehost.elementAt";
constexpr auto kElementActOp = "pagehost.elementAct";

cLBrowser* SlotOf(int tagIndex)
{
    if (tagIndex < 1 || tagIndex > kMaxPages)
        return nullptr;
    return mainGlobals().gPages[size_t(tagIndex)].get();
}

// A navigation moved out of its page: the address opens in a new page, and
// nothing else is done with it.
void OpenMovedNavigation(const QString& address)
{
    if (IMainForm* main = mainGlobals().gMainForm) {
        frmBrowser* none = nullptr;
        bool back = false;
        main->NewWebbrowser(address, &none, back, false, -1, false);
    }
}

} // namespace

void frmBrowser::webme_BeforeNavigate2(WebBrowserControl* pDisp, const QString& URL, int Flags,
                                       const QByteArray& PostData, bool& Cancel)
{
    m_translatedAddress.clear();
    if (m_initialBlankPending) {
        m_initialBlankPending = false;
        if (URL == QLatin1String("about:blank"))
            return; // the load's own first navigation
    }
    if (tagIndex == 0)
        return;
    const QString step = QStringLiteral("webme_BeforeNavigate2");
    SkipOnFailure(step, [this] {
        if (SSLErrorProblem > 0) {
            cLBrowser* slot = SlotOf(tagIndex);
            if (slot && slot->TabBtn) {
                slot->TabBtn->SSLErrorProblem = 0;
                if (mainGlobals().gActivePage == tagIndex && mainGlobals().gMainForm)
                    mainGlobals().gMainForm->DrawURLIco();
            }
        }
        SSLErrorProblem = 0;
    });
    const bool topLevel = pDisp && pDisp == m_webMe;
    if (!m_navigationStarted) {
        int result = -1;
        SkipOnFailure(step, [&] { result = ApplyPageRule(URL, topLevel, -1); });
        if (result == 1) {
            Cancel = true;
            return;
        }
    }
    bool moved = false;
    SkipOnFailure(step, [&] { moved = OpenLinkInNewPage(pDisp, URL, Flags, PostData); });
    if (moved) {
        Cancel = true;
    } else if (topLevel) {
        SkipOnFailure(step, [&] {
            if (m_pageTitle.isEmpty())
                m_pageTitle = addresstext::ForDisplay(URL);
            UpdateTabCaption();
        });
    }
    m_navigationStarted = false;
    m_firstNavigation = false;
}

bool frmBrowser::OpenLinkInNewPage(WebBrowserControl* pDisp, const QString& address, int flags,
                                   const QByteArray& postData)
{
    if (IsAllOpenNew != 1 || !m_webMe)
        return false;
    const bool documentHasElements =
        pagehost::NavigationLeavesADocument(flags, pDisp && pDisp == m_webMe, m_webMe->ReadyState() >= READYSTATE_INTERACTIVE);
    if (!pagehost::OpenInNewPage(IsAllOpenNew, m_webMe->LocationURL(), documentHasElements,
                                 QString::fromLatin1(postData), address))
        return false;
    if (flags == NAVKIND_FORM) {
        // Whether a form posts is known only once its request starts: a GET
        // is then taken from its frame (which keeps its document) and opened
        // in a new page; a post stays in the page with its body.
        QPointer<frmBrowser> self(this);
        m_webMe->TakeFormIfGet([self](const QString& url) {
            if (self && !self->mClosing)
                SkipOnFailure(QStringLiteral("webme_BeforeNavigate2"), [&] { OpenMovedNavigation(url); });
        });
        return false;
    }
    OpenMovedNavigation(address);
    return true;
}

void frmBrowser::webMe_CommandStateChange(int Command, bool Enable)
{
    if (Command == CSC_NAVIGATEFORWARD)
        mCanForward = Enable;
    else if (Command == CSC_NAVIGATEBACK)
        mCanBack = Enable;
    else
        return;
    SkipOnFailure(QStringLiteral("webMe_CommandStateChange"), [&] {
        BackAndForwardState();
    });
}

void frmBrowser::webme_NavigateComplete2(WebBrowserControl* pDisp, const QString& URL)
{
    if (!mLoaded)
        return;
    IMainForm* main = mainGlobals().gMainForm;
    m_cmdScale->hide();
    // A new document may ask for windows again; a navigation inside the
    // document is still the same document.
    if (pDisp && pDisp == m_webMe && m_blockedInDocument > 0 && !m_webMe->SameDocumentNavigation()) {
        m_blockedInDocument = 0;
        m_webMe->SetScriptWindows(true);
    }
    SkipOnFailure(QStringLiteral("webme_NavigateComplete2"), [&] {
        if (pDisp && pDisp == m_webMe) {
            m_currentAddress = m_webMe->LocationURL().isEmpty() ? m_webMe->LocationName() : URL;
            m_imagePage = pagehost::IsImageUrl(m_currentAddress);
            if (m_pageTitle.isEmpty())
                m_pageTitle = addresstext::ForDisplay(URL);
            UpdateTabCaption();
            if (isActivePage() && !mainGlobals().gAddressEditing && main)
                main->LocationURLText(URL);
        }
        if (isActivePage() && main)
            main->LocationURLText(m_currentAddress);
    });
    TrimMemoryIfAsked();
}

void frmBrowser::webme_NavigateStopped(WebBrowserControl* pDisp)
{
    // The address asked for did not become the page (it was a download, or
    // the load was stopped): the box shows the page's own address again,
    // unless the user types in it for this page once more.
    if (!mLoaded || !pDisp || pDisp != m_webMe || !isActivePage())
        return;
    if (IMainForm* main = mainGlobals().gMainForm)
        SkipOnFailure(QStringLiteral("webme_NavigateStopped"), [&] { main->LocationURLText(m_currentAddress); });
}

void frmBrowser::webMe_DocumentComplete(WebBrowserControl* pDisp, const QString& URL)
{
    if (!mLoaded || !m_webMe)
        return;
    IMainForm* main = mainGlobals().gMainForm;
    if (pDisp == m_webMe)
        TestImagePage();
    // The content filters switched on to run by themselves; the frames of the
    // page are handled with it.
    if (pDisp == m_webMe) {
        const AppGlobals& a = appGlobals();
        if (a.gCmdNoFloat == 1)
            NoShowFloat();
        if (a.gCmdNoObject == 1)
            NoShowObject();
        if (a.gCmdNoMouseLimit == 1)
            ClearMouseLimit();
    }
    SkipOnFailure(QStringLiteral("webMe_DocumentComplete"), [&] {
        const int zoom = ReadGeneralInt(QStringLiteral("PageZoom"), 0);
        if (zoom >= 1 && zoom <= 200)
            SetPageZoom(float(zoom) / 100.0f);
    });
    // A blank page in front gives the keyboard to the address box. A page
    // behind (the start page finishing late, after another page came to the
    // front) leaves the keyboard where the user has it.
    SkipOnFailure(QStringLiteral("webMe_DocumentComplete"), [&] {
        if (isActivePage() && m_webMe->LocationURL().trimmed() == QLatin1String("about:blank") && main
            && main->cmbAdd())
            main->cmbAdd()->setFocus(Qt::OtherFocusReason);
    });
    // The box belongs to the active page. A page behind that completes
    // leaves it as the active page has it (shown while that page loads):
    // hiding it and showing it again had each completion behind repaint
    // the window twice.
    if (QWidget* box = main ? main->Pct_progress() : nullptr) {
        cLBrowser* active = isActivePage() ? nullptr : SlotOf(mainGlobals().gActivePage);
        frmBrowser* front = active ? active->webForm : nullptr;
        if (!front || !front->ShowsProgressBox())
            box->hide();
        else if (!box->isVisible())
            front->ShowLastProgress();
    }
    ApplyDocumentFont(pDisp);
}

void frmBrowser::webMe_FrameDocumentComplete()
{
    // Frames that load while the page's document loads are covered by its
    // completion.
    if (!mLoaded || !m_webMe || m_webMe->ReadyState() != 4)
        return;
    const AppGlobals& a = appGlobals();
    if (a.gCmdNoFloat != 1 && a.gCmdNoObject != 1)
        return;
    if (m_lateFiltersRunning) {
        m_lateFiltersAgain = true;
        return;
    }
    runLateFrameFilters();
}

void frmBrowser::runLateFrameFilters()
{
    const AppGlobals& a = appGlobals();
    m_lateFiltersRunning = true;
    m_lateFiltersAgain = false;
    auto left = std::make_shared<int>(int(a.gCmdNoFloat == 1) + int(a.gCmdNoObject == 1));
    QPointer<frmBrowser> self(this);
    const auto finished = [self, left] {
        if (--*left > 0 || !self)
            return;
        self->m_lateFiltersRunning = false;
        if (self->m_lateFiltersAgain)
            self->webMe_FrameDocumentComplete();
    };
    if (*left == 0) {
        m_lateFiltersRunning = false;
        return;
    }
    if (a.gCmdNoFloat == 1)
        NoShowFloat(finished);
    if (a.gCmdNoObject == 1)
        NoShowObject(finished);
}

void frmBrowser::TestImagePage()
{
    if (!m_webMe)
        return;
    QPointer<frmBrowser> self(this);
    auto setUp = [self] {
        self->m_scaleImage = std::make_unique<cScaleWebImage>();
        self->m_scaleImage->IniMe(self->m_webMe, self);
    };
    if (m_imagePage || !m_webMe->Agent()) {
        if (m_imagePage)
            setUp();
        return;
    }
    const QString address = m_currentAddress;
    m_webMe->BodyElements([self, address, setUp](int count, const QString& firstTag) {
        if (!self || self->m_currentAddress != address || !pagehost::IsImagePage(false, count, firstTag))
            return;
        self->m_imagePage = true;
        setUp();
    });
}

void frmBrowser::RegisterPageOperations()
{
    static const bool registered = [] {
        cScaleWebImage::RegisterOperations();
        FrameAgent::registerOperation(
            QLatin1String(kApplyFontOp),
            QStringLiteral("function(font) { if (!document.body || typeof font !== 'string' || !font) return false;"
                           " document.body.style.fontFamily = font; return true; }"));
        FrameAgent::registerOperation(
            QLatin1String(kFrameBoxesOp),
            QStringLiteral(
                "function() { var d = document.documentElement;"
                " var out = { w: (d && d.clientWidth) || window.innerWidth, h: (d && d.clientHeight) || window.innerHeight,"
                " kids: [] };"
                " var els = document.querySelectorAll('iframe, frame');"
                " for (var i = 0; i < window.frames.length; ++i) {"
                "  var box = null;"
                "  for (var j = 0; j < els.length; ++j) {"
                "   if (els[j].contentWindow !== window.frames[i]) continue;"
                "   var r = els[j].getBoundingClientRect();"
                "   box = [r.left + els[j].clientLeft, r.top + els[j].clientTop, els[j].clientWidth, els[j].clientHeight];"
                "   break; }"
                "  out.kids.push(box); }"
                " return out; }"));
        FrameAgent::registerOperation(
            QLatin1String(kElementAtOp),
            QStringLiteral(
                "function(a) { window.__corvaneMenu = null;"
                " if (!a || typeof a.token !== 'string' || a.token.length < 32) throw new Error('no token');"
                " var el = document.elementFromPoint(Number(a.x), Number(a.y));"
                " if (!el) el = document.body || document.documentElement;"
                " if (!el) throw new Error('no element');"
                " window.__corvaneMenu = { token: a.token, element: el, inner: el.innerHTML };"
                " return { href: String(document.location.href) }; }"));
        FrameAgent::registerOperation(
            QLatin1String(kElementActOp),
            QStringLiteral(
                "function(a) { var kept = window.__corvaneMenu;"
                " if (!kept || !a || typeof a.token !== 'string' || kept.token !== a.token) return null;"
                " window.__corvaneMenu = null;"
                " var el = kept.element;"
                " switch (a.act) {"
                "  case 'outer': return { html: el.outerHTML };"
                "  case 'inner': return { html: el.innerHTML };"
                "  case 'reset': el.innerHTML = kept.inner; return { done: true };"
                "  case 'delete': el.outerHTML = ''; return { done: true };"
                "  case 'release': return { done: true };"
                " }"
                " throw new Error('unknown command'); }"));
        RegisterContentOperations();
        return true;
    }();
    Q_UNUSED(registered);
}

void frmBrowser::FindFrameFromPoint(int x, int y, std::function<void(const QString&)> found)
{
    frameAtScreenPoint(x, y, [found](const QString& path, QPointF) { found(path); });
}

void frmBrowser::frameAtScreenPoint(int x, int y, std::function<void(const QString&, QPointF)> found)
{
    if (!m_webMe) {
        QTimer::singleShot(0, this, [found] { found(QString(), QPointF()); });
        return;
    }
    const QPointF at = m_webMe->InputWidget()->mapFromGlobal(QPoint(x, y));
    const double zoom = m_webMe->Zoom();
    QPointer<frmBrowser> self(this);
    m_webMe->RunAgent(QLatin1String(kFrameBoxesOp), QVariant(), [self, at, zoom, found](const FrameResults& results) {
        if (!self)
            return;
        QList<pagehost::FrameBox> frames;
        QHash<QString, QString> references;
        for (const FrameResult& r : results) {
            if (!r.answered || !r.error.isEmpty()) {
                // A frame whose test failed counts as not holding the point.
                self->logFailure(QStringLiteral("FindFrameFromPoint"),
                                 r.answered ? r.error : QStringLiteral("frame %1 did not answer").arg(r.path));
                continue;
            }
            const QVariantMap m = r.value.toMap();
            pagehost::FrameBox box;
            box.path = r.path;
            // A frame is named with its document, so that what is sent to it
            // later reaches that document or nothing, even when the page has
            // moved or reloaded its frames in between. The page itself keeps
            // its place (only a navigation replaces it).
            references.insert(r.path, r.path.isEmpty() ? r.path : FrameAgent::frameReference(r));
            box.viewport = QSizeF(m.value(QStringLiteral("w")).toDouble(), m.value(QStringLiteral("h")).toDouble());
            for (const QVariant& kid : m.value(QStringLiteral("kids")).toList()) {
                const QVariantList v = kid.toList();
                box.children << (v.size() == 4 ? QRectF(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble())
                                               : QRectF());
            }
            frames << box;
        }
        QPointF local;
        const QString path = pagehost::FrameAtPoint(frames, at, zoom, &local);
        found(path.isNull() ? path : references.value(path), local);
    });
}

void frmBrowser::ApplyDocumentFont(WebBrowserControl* pDisp)
{
    Q_UNUSED(pDisp); // the engine gives frames no object: every frame is set
    SkipOnFailure(QStringLiteral("ApplyDocumentFont"), [&] {
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        const QString font = ini.ReadKey(QStringLiteral("Visual"), QStringLiteral("Font"), QString()).trimmed();
        if (font.isEmpty() || !m_webMe)
            return;
        m_webMe->RunAgent(QLatin1String(kApplyFontOp), font, [](const FrameResults&) {});
    });
}

void frmBrowser::webme_ProgressChange(int Progress, int ProgressMax)
{
    if (!mLoaded)
        return;
    if (Progress != -1)
        LayoutPage();
    if (tagIndex == 0)
        return;
    m_lastProgress = Progress;
    m_lastProgressMax = ProgressMax;
    cLBrowser* slot = SlotOf(tagIndex);
    if (ProgressMax != 0 && tagIndex > 0) {
        const int stage = pagehost::LoadStage(Progress, ProgressMax);
        if (stage >= 0 && stage <= 4 && stage != m_loadStage) {
            if (slot && slot->TabBtn)
                m_loadStage = stage;
            if (m_loadStage == 4 && isActivePage() && slot && slot->TabBtn) {
                if (m_siteIcon)
                    slot->TabBtn->setImageNormal(m_siteIcon);
                m_loadStage = -1;
            }
        }
    }
    IMainForm* main = mainGlobals().gMainForm;
    if (ProgressMax != 0 && isActivePage() && main && main->Pct_progress()) {
        // -1: the load is over, finished or stopped; a stopped load has no
        // document complete to take the box away.
        if (Progress == -1) {
            main->Pct_progress()->hide();
            return;
        }
        main->Pct_progress()->show();
        const QString file = appGlobals().gAppPath + QStringLiteral("inc/Progress.bmp");
        if (QFileInfo::exists(file) && Progress > 0 && Progress < ProgressMax)
            Refresh_ProgressChange(Progress, ProgressMax);
    }
}

bool frmBrowser::ShowsProgressBox() const
{
    IMainForm* main = mainGlobals().gMainForm;
    return m_lastProgress >= 0 && m_lastProgressMax != 0 && m_webMe && m_webMe->ReadyState() != 4 && isActivePage()
        && main && main->Pct_progress();
}

void frmBrowser::ShowLastProgress()
{
    if (!ShowsProgressBox())
        return;
    IMainForm* main = mainGlobals().gMainForm;
    // Only the box: the page's own layout and its tab are left as they are.
    main->Pct_progress()->show();
    if (m_lastProgress > 0 && m_lastProgress < m_lastProgressMax
        && QFileInfo::exists(appGlobals().gAppPath + QStringLiteral("inc/Progress.bmp")))
        Refresh_ProgressChange(m_lastProgress, m_lastProgressMax);
}

void frmBrowser::Refresh_ProgressChange(int Progress, int ProgressMax)
{
    IMainForm* main = mainGlobals().gMainForm;
    QWidget* box = main ? main->Pct_progress() : nullptr;
    if (!box)
        return;
    const QImage picture = plainfile::ReadImage(appGlobals().gAppPath + QStringLiteral("inc/Progress.bmp"));
    const pagehost::ProgressDrawing d =
        pagehost::ProgressGeometry(Progress, ProgressMax, picture.width(), box->width());
    QPixmap face(box->size().expandedTo(QSize(1, 1)));
    face.fill(box->palette().color(QPalette::Base));
    if (d.draw && !picture.isNull()) {
        QPainter p(&face);
        p.drawImage(QRect(0, 0, d.targetWidth, face.height()), picture, QRect(0, 0, d.sourceWidth, picture.height()));
        p.setPen(box->palette().color(QPalette::Text));
        p.drawText(face.rect(), Qt::AlignCenter, d.text);
    }
    // The box shows what was drawn as its background, whatever kind of
    // widget the main window gives.
    QPalette pal = box->palette();
    pal.setBrush(QPalette::Window, QBrush(face));
    box->setPalette(pal);
    box->setAutoFillBackground(true);
    box->setProperty("progressText", d.draw ? d.text : QString());
    box->update();
}

void frmBrowser::webme_StatusTextChange(const QString& Text)
{
    if (tagIndex == 0 || !isActivePage())
        return;
    if (cLBrowser* slot = SlotOf(tagIndex))
        slot->StatusText = Text;
    if (IMainForm* main = mainGlobals().gMainForm)
        main->ChangeStatusText(Text, 0);
}

void frmBrowser::webme_TitleChange(const QString& Text)
{
    if (!mLoaded || tagIndex == 0 || mClosing || !m_webMe)
        return;
    try {
        m_pageTitle = pagehost::ChooseTitle(m_webMe->LocationURL(), m_webMe->LocationName(), Text, m_currentAddress);
        UpdateTabCaption();
    } catch (const std::exception& err) {
        logFailure(QStringLiteral("webme_TitleChange"), QString::fromUtf8(err.what()));
    }
}

void frmBrowser::webMe_WindowClosing(bool& Cancel)
{
    Cancel = true;
    if (IMainForm* main = mainGlobals().gMainForm)
        main->UnloadBrowser(tagIndex);
}

void frmBrowser::UpdateTabCaption()
{
    if (m_pageTitle.startsWith(QLatin1String("res")))
        m_pageTitle.clear();
    if (cLBrowser* slot = SlotOf(tagIndex); slot && slot->TabBtn) {
        slot->TabBtn->setCaption(m_pageTitle);
        slot->TabBtn->setTipTitle(m_pageTitle);
        slot->TabBtn->settiptext(addresstext::ForDisplay(m_currentAddress));
    }
    // The caption of the page's window (seen while it is not maximised, and
    // in the window list) says what the tab says, the address until a title
    // comes.
    const QString caption = m_pageTitle.trimmed().isEmpty() ? m_currentAddress : m_pageTitle;
    if (!caption.isEmpty()) {
        setWindowTitle(caption);
        FrameWindow()->setWindowTitle(caption);
    }
    if (isActivePage())
        if (IMainForm* main = mainGlobals().gMainForm)
            main->ChangeCaption(m_pageTitle);
}

void frmBrowser::vCWebMe_KeyDown(int& KeyCode, int& Shift)
{
    if (KeyCode == 32 || KeyCode == 13)
        nTimer = pagehost::SecondsSinceMidnight();
}

void frmBrowser::vCWebMe_SSLError(int dwProblem)
{
    SSLErrorProblem = dwProblem;
    cLBrowser* slot = SlotOf(tagIndex);
    if (tagIndex >= 1 && slot && slot->TabBtn) {
        slot->TabBtn->SSLErrorProblem = dwProblem;
        if (isActivePage())
            if (IMainForm* main = mainGlobals().gMainForm)
                main->DrawURLIco();
    }
}

void frmBrowser::vCWebMe_TranslateURL(QString& url) { m_translatedAddress = url; }

void frmBrowser::vCWebMe_ShowContextMenu(int ItemType, int x, int y, const ContextMenuInfo& HTMLElement, bool& handled)
{
    Q_UNUSED(HTMLElement); // the element is looked up in its frame, at (x, y)
    if (ItemType >= 10 || !hook::IsKeyDown(hook::VK_CONTROL))
        return;
    // The control shows no menu of its own, whatever is chosen; the
    // program's menu opens once the element under the mouse is known.
    handled = true;
    QPointer<frmBrowser> self(this);
    // The menu waits for the user in an event loop of its own: it is shown
    // from an event of the program's, never from within the engine's
    // delivery of an answer (the engine would then deliver nothing, to any
    // page, until the menu closed).
    const auto show = [self, x, y](const QString& token, const QString& frameAddress) {
        QTimer::singleShot(0, self, [self, token, frameAddress, x, y] {
            if (self && self->m_webMe && !self->mClosing)
                self->ShowElementMenu(token, frameAddress, x, y);
        });
    };
    frameAtScreenPoint(x, y, [self, show](const QString& path, QPointF local) {
        if (!self || !self->m_webMe || self->mClosing)
            return;
        if (path.isNull()) {
            show(QString(), QString());
            return;
        }
        // The element is bound to the document that keeps it by a token of
        // this menu alone.
        const QString token = RandomHex(16);
        QVariantMap at;
        at[QStringLiteral("x")] = local.x();
        at[QStringLiteral("y")] = local.y();
        at[QStringLiteral("token")] = token;
        self->m_webMe->RunAgentIn(path, QLatin1String(kElementAtOp), at, [self, token, show](const FrameResults& r) {
            if (!self || self->mClosing)
                return;
            if (r.isEmpty() || !r.first().answered || !r.first().error.isEmpty()) {
                self->logFailure(QStringLiteral("ShowContextMenu"),
                                 r.isEmpty() ? QStringLiteral("no frame answered") : r.first().error);
                show(QString(), QString());
                return;
            }
            show(token, r.first().value.toMap().value(QStringLiteral("href")).toString());
        });
    });
}

void frmBrowser::ShowElementMenu(const QString& token, const QString& frameAddress, int x, int y)
{
    cPopMenu menu;
    menu.Create(0);
    const char16_t* texts[] = {u"显示 &outerhtml", u"显示 &innerhtml", u"重置 &innerhtml", u"在新页面打开当前帧", u"删除"};
    for (int i = 0; i < 5; ++i)
        menu.Add(QString::fromUtf16(texts[i]), 0, quintptr(kElementMenuFirstId + i));
    // The page may be closed while its menu waits for the user: it is
    // known by a guard taken before the menu opens, never read after.
    QPointer<frmBrowser> self(this);
    const int id = menu.Popup2(menuOwner(), false, x, y, TPM_RETURNCMD);
    if (!self || !self->m_webMe || self->mClosing)
        return;
    // Sends the command to every frame; the one document that keeps the
    // menu's element acts (its answer is the one with a value), wherever its
    // frame is now.
    auto act = [self, token](const QString& command, std::function<void(const QVariantMap&)> then) {
        if (token.isNull()) {
            if (then)
                self->logFailure(QStringLiteral("ShowContextMenu"), QStringLiteral("no element under the mouse"));
            return;
        }
        QVariantMap args;
        args[QStringLiteral("act")] = command;
        args[QStringLiteral("token")] = token;
        self->m_webMe->RunAgent(QLatin1String(kElementActOp), args, [self, then](const FrameResults& results) {
            if (!self || !then)
                return;
            for (const FrameResult& r : results) {
                if (!r.answered)
                    continue;
                if (!r.error.isEmpty()) {
                    self->logFailure(QStringLiteral("ShowContextMenu"), r.error);
                    return;
                }
                if (const QVariantMap m = r.value.toMap(); !m.isEmpty()) {
                    then(m);
                    return;
                }
            }
            self->logFailure(QStringLiteral("ShowContextMenu"),
                             QStringLiteral("the document of the element is gone"));
        });
    };
    auto toBoard = [](const QVariantMap& answer) {
        if (IMainForm* main = mainGlobals().gMainForm)
            main->CollectBoardAddTab(answer.value(QStringLiteral("html")).toString());
    };
    auto done = [](const QVariantMap&) {};
    switch (id) {
    case kElementMenuFirstId: act(QStringLiteral("outer"), toBoard); break;
    case kElementMenuFirstId + 1: act(QStringLiteral("inner"), toBoard); break;
    case kElementMenuFirstId + 2: act(QStringLiteral("reset"), done); break;
    case kElementMenuFirstId + 3:
        act(QStringLiteral("release"), {});
        if (frameAddress.isEmpty()) {
            logFailure(QStringLiteral("ShowContextMenu"), QStringLiteral("no frame under the mouse"));
        } else if (IMainForm* main = mainGlobals().gMainForm) {
            bool back = false;
            main->NewWebbrowser(frameAddress, nullptr, back, false, -1, false);
        }
        break;
    case kElementMenuFirstId + 4: act(QStringLiteral("delete"), done); break;
    default: act(QStringLiteral("release"), {}); break; // dismissed: the element is let go
    }
}

void frmBrowser::vCWebMe_GotFocus(bool& bFocus)
{
    bFocus = appGlobals().gMainWindowActive && tagIndex != 0 && mainGlobals().gActivePage == tagIndex;
    if (bFocus)
        mainGlobals().gFocusState = 101;
}

void frmBrowser::vCWebMe_TabNoFocus(bool& bForward)
{
    IMainForm* main = mainGlobals().gMainForm;
    if (bForward) {
        mainGlobals().gFocusState = 1;
        if (main && main->cmbAdd())
            main->cmbAdd()->setFocus(Qt::TabFocusReason);
    } else {
        mainGlobals().gFocusState = 2;
        if (main && main->cmbSearch())
            main->cmbSearch()->setFocus(Qt::BacktabFocusReason);
    }
}

bool frmBrowser::TranslateAccelerator(hook::MSG* mMsg)
{
    if (mClosing)
        return true;
    if (!m_webMe || !mMsg || !mMsg->event)
        return false;
    const QEvent::Type t = mMsg->event->type();
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease)
        return false;
    return m_webMe->TranslateAccelerator(static_cast<QKeyEvent*>(mMsg->event));
}

void frmBrowser::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    ActiveMe(true);
    if (IMainForm* main = mainGlobals().gMainForm)
        main->DrawURLIco();
}

void frmBrowser::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    ActiveMe(false);
}
