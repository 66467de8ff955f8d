#include "pagehost/cScaleWebImage.h"

#include "app/AppGlobals.h"
#include "app/mSystemUtil.h"
#include "app/mSkipStep.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_FrameAgent.h"
#include "platform/webctl_WebBrowserControl.h"
#include "uikit/mMessageBox.h"

#include <QCursor>
#include <QEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

using webctl::FrameResults;

namespace {

constexpr auto kSetupOp = "pagehost.scaleImageSetup";
constexpr auto kEventsOp = "pagehost.scaleImageEvents";
constexpr auto kSizeOp = "pagehost.scaleImageSize";
// The agent answers a wait for events after this long without any; the
// reply's own time-out lies beyond it.
constexpr int kEventWaitMs = 15000;
constexpr int kEventReplyMs = kEventWaitMs + 10000;
constexpr int kSizeReplyMs = 30000;
// A page that does not answer within the bound may only be busy (a huge
// picture decoding on a loaded machine): it is asked again, this many times
// in a row, before the picture is given up.
constexpr int kUnansweredTries = 8;
// Sizes a page reports are taken up to this many pixels.
constexpr int kMaxSide = 1000000;

// The page's figures, read as untrusted numbers.
int side(const QVariantMap& m, const char* key)
{
    bool ok = false;
    const double v = m.value(QLatin1String(key)).toDouble(&ok);
    if (!ok || !(v > 0))
        return 0;
    return v > kMaxSide ? kMaxSide : int(v);
}

pagehost::ImageMetrics metricsOf(const QVariantMap& m)
{
    pagehost::ImageMetrics r;
    r.imgWidth = side(m, "iw");
    r.imgHeight = side(m, "ih");
    r.clientWidth = side(m, "cw");
    r.clientHeight = side(m, "ch");
    r.marginLeft = side(m, "ml");
    r.marginRight = side(m, "mr");
    r.marginTop = side(m, "mt");
    r.marginBottom = side(m, "mb");
    return r;
}

// The script the operations share: the figures of the picture, the window
// and the body's margins.
const char* const kMetrics =
    "function corvaneScaleMetrics(img) { var d = document.documentElement;"
    " var cs = document.body ? getComputedStyle(document.body) : null;"
    " var px = function(v) { return cs ? (parseFloat(v) || 0) : 0; };"
    " return { iw: img.width, ih: img.height, cw: d.clientWidth, ch: d.clientHeight,"
    "  ml: px(cs && cs.marginLeft), mr: px(cs && cs.marginRight), mt: px(cs && cs.marginTop),"
    "  mb: px(cs && cs.marginBottom),"
    "  overflow: d.scrollHeight > d.clientHeight || d.scrollWidth > d.clientWidth }; }";

} // namespace

void cScaleWebImage::RegisterOperations()
{
    static const bool registered = [] {
        const QString metrics = QLatin1String(kMetrics);
        // Sets the watch up on the document's first picture and shows it at
        // its natural size (the engine would shrink a large one by itself);
        // answers its natural size, or null without a picture.
        webctl::FrameAgent::registerOperation(
            QLatin1String(kSetupOp),
            QStringLiteral("function() { ") + metrics +
                QStringLiteral(
                    " var img = document.images[0]; if (!img || !document.body) return null;"
                    " var s = window.__corvaneScale;"
                    " if (!s || s.img !== img) {"
                    "  s = window.__corvaneScale = { img: img, queue: [], waiter: null };"
                    "  var post = function(type) { var e = corvaneScaleMetrics(img); e.type = type;"
                    "   s.queue.push(e); if (s.queue.length > 32) s.queue.shift();"
                    "   if (s.waiter) { var w = s.waiter; s.waiter = null; w(s.queue.splice(0)); } };"
                    "  img.addEventListener('mouseover', function(ev) { if (ev.isTrusted) post('mouseover'); });"
                    "  img.addEventListener('mouseout', function(ev) { if (ev.isTrusted) post('mouseout'); });"
                    "  window.addEventListener('resize', function(ev) { if (ev.isTrusted) post('resize'); }); }"
                    " var w = img.naturalWidth, h = img.naturalHeight;"
                    " if (w > 0 && h > 0) { img.style.setProperty('width', w + 'px', 'important');"
                    "  img.style.setProperty('height', h + 'px', 'important'); }"
                    " else { w = img.width; h = img.height; }"
                    " return { w: w, h: h }; }"));
        // The events since the last call, or the next ones (none after a
        // while).
        webctl::FrameAgent::registerOperation(
            QLatin1String(kEventsOp),
            QStringLiteral("function() { var s = window.__corvaneScale; if (!s) return null;"
                           " if (s.queue.length) return s.queue.splice(0);"
                           " return new Promise(function(resolve) {"
                           "  if (s.waiter) s.waiter([]); s.waiter = resolve;"
                           "  setTimeout(function() { if (s.waiter === resolve) { s.waiter = null; resolve([]); } }, ") +
                QString::number(kEventWaitMs) + QStringLiteral("); }); }"));
        // Sets the picture's size ({w, h}), or its natural size ({natural:
        // true}), or nothing ({}); answers the figures after it.
        webctl::FrameAgent::registerOperation(
            QLatin1String(kSizeOp),
            QStringLiteral("function(a) { ") + metrics +
                QStringLiteral(
                    " var s = window.__corvaneScale; if (!s) return null; var img = s.img; a = a || {};"
                    " var w = a.natural ? img.naturalWidth : a.w, h = a.natural ? img.naturalHeight : a.h;"
                    " if (typeof w === 'number' && typeof h === 'number' && w > 0 && h > 0) {"
                    "  img.style.setProperty('width', Math.round(w) + 'px', 'important');"
                    "  img.style.setProperty('height', Math.round(h) + 'px', 'important'); }"
                    " return corvaneScaleMetrics(img); }"));
        return true;
    }();
    Q_UNUSED(registered);
}

cScaleWebImage::cScaleWebImage(QObject* parent) : QObject(parent) {}

cScaleWebImage::~cScaleWebImage() { ReleaseMe(); }

void cScaleWebImage::IniMe(webctl::WebBrowserControl* nDoc, frmBrowser* nfrm)
{
    ReleaseMe();
    mDoc = nDoc;
    mFrm = nfrm;
    mCmd = nfrm ? nfrm->cmdScale() : nullptr;
    mOverButton = false;
    mScaled = false;
    mImgWidth = mImgHeight = 0;
    const int generation = ++mGeneration;
    if (mCmd) {
        mClick = connect(mCmd, &QPushButton::clicked, this, &cScaleWebImage::mCmd_Click);
        mCmd->setMouseTracking(true);
        mCmd->installEventFilter(this);
    }
    setButton(true);
    if (!mDoc || !mDoc->Agent())
        return;
    askNaturalSize(generation, 1);
}

void cScaleWebImage::askNaturalSize(int generation, int attempt)
{
    if (!mDoc || !mDoc->Agent())
        return;
    QPointer<cScaleWebImage> self(this);
    mDoc->Agent()->runInMainFrame(
        QLatin1String(kSetupOp), QVariant(), sizeReplyMs(),
        [self, generation, attempt](const FrameResults& results) {
            if (!self || generation != self->mGeneration)
                return;
            if (results.isEmpty() || !results.first().answered) {
                if (self->unanswered(QStringLiteral("size"), attempt))
                    self->askNaturalSize(generation, attempt + 1);
                return;
            }
            const QVariantMap size = results.first().value.toMap();
            if (size.isEmpty())
                return; // no picture in the document
            self->mImgWidth = side(size, "w");
            self->mImgHeight = side(size, "h");
            self->waitForEvents();
        });
}

bool cScaleWebImage::unanswered(const QString& what, int attempt)
{
    if (attempt < kUnansweredTries)
        return true;
    appGlobals().gErrorLog.AddLog(QStringLiteral("ScaleImage\tthe page did not answer for its picture's ") + what +
                                      QStringLiteral(" in ") + QString::number(attempt) +
                                      QStringLiteral(" tries; the fit button is off for this page"),
                                  true);
    return false;
}

int cScaleWebImage::s_sizeReplyMs = 0;

int cScaleWebImage::sizeReplyMs() { return s_sizeReplyMs > 0 ? s_sizeReplyMs : kSizeReplyMs; }

void cScaleWebImage::ReleaseMe()
{
    ++mGeneration;
    if (mCmd) {
        disconnect(mClick);
        mCmd->removeEventFilter(this);
    }
    mDoc = nullptr;
    mFrm = nullptr;
    mCmd = nullptr;
}

void cScaleWebImage::waitForEvents(int attempt)
{
    if (!mDoc || !mDoc->Agent())
        return;
    const int generation = mGeneration;
    QPointer<cScaleWebImage> self(this);
    mDoc->Agent()->runInMainFrame(
        QLatin1String(kEventsOp), QVariant(), kEventReplyMs,
        [self, generation, attempt](const FrameResults& results) {
            if (!self || generation != self->mGeneration)
                return;
            // No answer: the page is busy or went away. Asked again, a page
            // that went away answers that it has no picture.
            if (results.isEmpty() || !results.first().answered) {
                if (self->unanswered(QStringLiteral("events"), attempt))
                    self->waitForEvents(attempt + 1);
                return;
            }
            const QVariant value = results.first().value;
            if (value.isNull())
                return;
            const QVariantList events = value.toList();
            for (const QVariant& e : events) {
                const QVariantMap m = e.toMap();
                const QString type = m.value(QStringLiteral("type")).toString();
                if (type == QLatin1String("mouseover") || type == QLatin1String("mouseout"))
                    self->DefaultSub(type, m.value(QStringLiteral("overflow")).toBool());
            }
            // One refit for the resizes that came together: the last.
            for (qsizetype i = events.size() - 1; i >= 0; --i) {
                const QVariantMap m = events.at(i).toMap();
                if (m.value(QStringLiteral("type")).toString() == QLatin1String("resize")) {
                    self->mWin_onresize(metricsOf(m));
                    break;
                }
            }
            if (self && generation == self->mGeneration)
                self->waitForEvents();
        });
}

void cScaleWebImage::DefaultSub(const QString& type, bool overflow)
{
    if (!mCmd)
        return;
    if (type == QLatin1String("mouseout")) {
        // The mouse may have gone onto the button before the page's notice
        // arrived.
        if (mCmd->isVisible() && mCmd->rect().contains(mCmd->mapFromGlobal(QCursor::pos())))
            mOverButton = true;
        if (!mOverButton)
            mCmd->hide();
    } else if (type == QLatin1String("mouseover")) {
        if (mScaled || overflow) {
            mOverButton = false;
            mCmd->show();
            mCmd->raise();
        }
    }
}

void cScaleWebImage::mCmd_MouseMove() { mOverButton = true; }

bool cScaleWebImage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mCmd && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter))
        mCmd_MouseMove();
    return QObject::eventFilter(watched, event);
}

void cScaleWebImage::setButton(bool offerFit)
{
    if (!mCmd)
        return;
    const AppGlobals& a = appGlobals();
    // The pictures are read when the first image page offers its button,
    // not at start.
    static bool loaded = false;
    if (!loaded && a.gScaleImagePic1.isNull() && a.gScaleImagePic2.isNull()) {
        loaded = true;
        SkipOnFailure(QStringLiteral("LoadScaleImagePictures"), [] { LoadScaleImagePictures(); });
    }
    const QImage& picture = offerFit ? a.gScaleImagePic2 : a.gScaleImagePic1;
    mCmd->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
    mCmd->setToolTip(offerFit ? QStringLiteral("将图片尺寸调整到窗口大小") : QStringLiteral("扩展为常规大小"));
}

void cScaleWebImage::mCmd_Click()
{
    mScaled = !mScaled;
    if (!mScaled) {
        setButton(true);
        QVariantMap natural;
        natural[QStringLiteral("natural")] = true;
        setSize(natural);
        return;
    }
    setButton(false);
    // The figures first, then the fit.
    if (!mDoc || !mDoc->Agent())
        return;
    const int generation = mGeneration;
    QPointer<cScaleWebImage> self(this);
    mDoc->Agent()->runInMainFrame(QLatin1String(kSizeOp), QVariantMap(), sizeReplyMs(),
                                  [self, generation](const FrameResults& results) {
                                      if (!self || generation != self->mGeneration || results.isEmpty())
                                          return;
                                      self->FitImage(metricsOf(results.first().value.toMap()));
                                  });
}

void cScaleWebImage::mWin_onresize(const pagehost::ImageMetrics& metrics) { FitImage(metrics); }

void cScaleWebImage::FitImage(const pagehost::ImageMetrics& metrics)
{
    if (!mScaled)
        return;
    const QSize fit = pagehost::FitImageSize(metrics, QSize(mImgWidth, mImgHeight));
    if (!fit.isValid()) {
        // A picture without a size (a broken one) is left as it is, and the
        // user is told why. The box does not block the page's event flow, and
        // a resize while it is up does not stack a second one.
        const QString why = QStringLiteral("图片没有可以调整的尺寸");
        appGlobals().gErrorLog.AddLog(QStringLiteral("FitImage\t") + why, true);
        if (!mFailBox)
            mFailBox = OpenMessageBox(mFrm, QMessageBox::Warning, shellSettings().gAppTitle, why);
        return;
    }
    QVariantMap args;
    args[QStringLiteral("w")] = fit.width();
    args[QStringLiteral("h")] = fit.height();
    setSize(args);
}

void cScaleWebImage::setSize(const QVariant& args)
{
    if (!mDoc || !mDoc->Agent())
        return;
    const int generation = mGeneration;
    QPointer<cScaleWebImage> self(this);
    mDoc->Agent()->runInMainFrame(QLatin1String(kSizeOp), args, sizeReplyMs(),
                                  [self, generation](const FrameResults& results) {
                                      if (!self || generation != self->mGeneration)
                                          return;
                                      const QVariantMap m =
                                          results.isEmpty() ? QVariantMap() : results.first().value.toMap();
                                      emit self->ImageSized(m.isEmpty() ? QSize()
                                                                        : QSize(side(m, "iw"), side(m, "ih")));
                                  });
}
