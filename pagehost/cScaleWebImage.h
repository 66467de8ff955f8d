// The fit button of an image-only page: while the mouse is over a picture
// that does not fit the window (or one shown fitted), the page window's
// button cmdScale shows in the page's top-left corner; it switches the
// picture between its natural size and the size that fits the window, and a
// fitted picture is fitted again whenever the window changes size.
//
// The document work runs in the page's frame agent: it reports the
// picture's mouseover and mouseout (only those the user caused) and the
// window's resize with the sizes FitImage needs, and sets the sizes the
// program decides. What it reports only ever sizes the page's own picture.
#pragma once
#include "pagehost/mPageDecisions.h"

#include <QObject>
#include <QPointer>
#include <QSize>

class QMessageBox;
class QPushButton;
class frmBrowser;

namespace webctl {
class WebBrowserControl;
}

class cScaleWebImage : public QObject {
    Q_OBJECT
public:
    explicit cScaleWebImage(QObject* parent = nullptr);
    ~cScaleWebImage() override;

    // Handler of the picture's mouseover and mouseout: `overflow` tells
    // whether the document is larger than the window's client area.
    void DefaultSub(const QString& type, bool overflow);
    // Sets the object up for the document now in `nDoc` and the page window
    // `nfrm` (its button cmdScale): the picture at its natural size, the
    // button with the fit picture.
    void IniMe(webctl::WebBrowserControl* nDoc, frmBrowser* nfrm);
    // Drops the document, the page window and the button.
    void ReleaseMe();
    // Handler of the window's resize: refits a fitted picture.
    void mWin_onresize(const pagehost::ImageMetrics& metrics);

    bool Scaled() const { return mScaled; }
    bool OverButton() const { return mOverButton; }
    QSize NaturalSize() const { return {mImgWidth, mImgHeight}; }

    // The frame-agent operations it uses (registered once, before the first
    // page).
    static void RegisterOperations();
    // Bounds each wait for the page's answer about its picture's size to
    // `ms` in place of the usual bound (0: the usual); for tests that keep a
    // page busier than the bound.
    static void SetSizeReplyBoundForTests(int ms) { s_sizeReplyMs = ms; }

signals:
    // The page answered a size request (the picture now has that size, or
    // an invalid size when it did not take one).
    void ImageSized(QSize size);

private:
    void FitImage(const pagehost::ImageMetrics& metrics);
    void mCmd_Click();
    void mCmd_MouseMove();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setButton(bool offerFit);
    void setSize(const QVariant& args);
    void askNaturalSize(int generation, int attempt);
    void waitForEvents(int attempt = 1);
    // Whether a page that left request `attempt` unanswered is asked again;
    // the last time it is not, and Error.Log says so.
    bool unanswered(const QString& what, int attempt);
    static int sizeReplyMs();
    static int s_sizeReplyMs;

    QPointer<webctl::WebBrowserControl> mDoc;
    QPointer<frmBrowser> mFrm;
    QPointer<QPushButton> mCmd;
    // The box that says a fit failed, while it is up.
    QPointer<QMessageBox> mFailBox;
    QMetaObject::Connection mClick;
    bool mOverButton = false;
    bool mScaled = false;
    int mImgWidth = 0;
    int mImgHeight = 0;
    // Each set-up starts a new generation; answers of an older one are
    // dropped.
    int mGeneration = 0;
};
