// Image-only pages as the user meets them: the picture shown at its natural
// size, the fit button over a picture larger than the window, fitting and
// refitting when the window changes size; and pictures that are too large
// or broken.
#include "PageHostFixture.h"

#include "pagehost/ShellSettings.h"
#include "pagehost/cScaleWebImage.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_FrameAgent.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtEndian>

namespace {

QByteArray pngOf(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0x3366aa);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray length(4, '\0'), crc(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    const QByteArray body = QByteArray(type) + data;
    qToBigEndian<quint32>(crc32(body), crc.data());
    return length + body + crc;
}

// A black-and-white PNG of any size, written without holding its pixels
// (one bit each) as an image: 10,000 x 10,000 is 12.5 MB before compression.
QByteArray bitmapPng(int w, int h)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(w), header.data());
    qToBigEndian<quint32>(quint32(h), header.data() + 4);
    header[8] = 1; // bit depth; colour type 0 (grey)
    const int row = 1 + (w + 7) / 8;
    const QByteArray raw(qsizetype(row) * h, '\0');
    const QByteArray zlib = qCompress(raw, 9).mid(4); // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

// Pictures of this size take a while to decode on a busy machine (the gui
// tests run side by side: a 20,000 x 20,000 picture took over two minutes
// on two cores, and 10,000 x 10,000 is already 400 MB once decoded).
constexpr int kImageWait = 6 * kWait;

class ImagePageGui : public PageHostTest {
protected:
    void SetUp() override
    {
        PageHostTest::SetUp();
        AppGlobals& a = appGlobals();
        a.gScaleImagePic1 = QImage(16, 16, QImage::Format_RGB32);
        a.gScaleImagePic1.fill(Qt::red);
        a.gScaleImagePic2 = QImage(16, 16, QImage::Format_RGB32);
        a.gScaleImagePic2.fill(Qt::blue);
        main->window.resize(1260, 980);
        main->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main->window));
    }
    void serve(const char* path, const QByteArray& bytes, const QByteArray& type = "image/png")
    {
        HttpTestServer::Response r;
        r.contentType = type;
        r.body = bytes;
        server->setResponse(path, r);
    }
    // Opens the image page and waits for its fit object to know the picture.
    frmBrowser* openImage(const char* path, QSize natural)
    {
        frmBrowser* page = main->page(open(path, kImageWait));
        EXPECT_TRUE(page);
        if (!page)
            return nullptr;
        EXPECT_TRUE(WaitFor(
            [&] { return page->ScaleImage() && page->ScaleImage()->NaturalSize() == natural; }, kImageWait))
            << path;
        return page;
    }
    // Moves the mouse over the page's middle until the fit button shows.
    bool hoverUntilButton(frmBrowser* page)
    {
        main->window.activateWindow();
        if (!QTest::qWaitForWindowActive(&main->window))
            return false;
        QWidget* input = page->webMe()->InputWidget();
        for (int i = 0; i < 60; ++i) {
            const QPoint at(input->width() / 2 + (i % 2) * 10, input->height() / 2);
            QTest::mouseMove(input, at);
            if (WaitFor([&] { return page->cmdScale()->isVisible(); }, 1000))
                return true;
        }
        return false;
    }
    // Clicks the fit button and waits for the page to take the new size.
    QSize clickFit(frmBrowser* page)
    {
        QSignalSpy sized(page->ScaleImage(), &cScaleWebImage::ImageSized);
        QTest::mouseClick(page->cmdScale(), Qt::LeftButton);
        if (!sized.wait(kImageWait))
            return {};
        return sized.last().first().toSize();
    }
    // Opens the image page, brings the button up and fits the picture; the
    // fitted size, invalid when a step failed.
    QSize openAndFit(const char* path, QSize natural, frmBrowser*& page)
    {
        page = openImage(path, natural);
        if (!page || !page->ScaleImage() || !hoverUntilButton(page))
            return {};
        return clickFit(page);
    }
    static QSize viewport(frmBrowser* page)
    {
        return page->webMe()->InputWidget()->size();
    }
};

} // namespace

// A 2000 x 1000 picture in an 800 x 600 page: shown at natural size; over
// it, the button offers fitting; fitted it stands in the window, keeps its
// proportions and is fitted again when the window changes size; a window
// larger than the picture shows it at natural size, never larger; a second
// click gives the natural size back.
TEST_F(ImagePageGui, FitButtonFitsAndRefitsThePicture)
{
    serve("/wide.png", pngOf(2000, 1000));
    frmBrowser* page = openImage("/wide.png", QSize(2000, 1000));
    ASSERT_TRUE(page && page->ScaleImage());
    EXPECT_FALSE(page->cmdScale()->isVisible());
    ASSERT_TRUE(hoverUntilButton(page));
    EXPECT_EQ(page->cmdScale()->toolTip(), QStringLiteral("将图片尺寸调整到窗口大小"));
    EXPECT_EQ(page->cmdScale()->pos(), QPoint(16, 16));

    QSize fitted = clickFit(page);
    EXPECT_TRUE(page->ScaleImage()->Scaled());
    EXPECT_EQ(page->cmdScale()->toolTip(), QStringLiteral("扩展为常规大小"));
    ASSERT_TRUE(fitted.isValid());
    EXPECT_LE(fitted.width(), viewport(page).width());
    EXPECT_GE(fitted.width(), viewport(page).width() - 30);
    EXPECT_NEAR(fitted.height(), fitted.width() / 2, 1);

    // Smaller window: fitted again.
    QSignalSpy sized(page->ScaleImage(), &cScaleWebImage::ImageSized);
    page->FrameWindow()->resize(500, 600);
    ASSERT_TRUE(sized.wait(kWait));
    fitted = sized.last().first().toSize();
    EXPECT_LE(fitted.width(), viewport(page).width());
    EXPECT_GE(fitted.width(), viewport(page).width() - 30);
    EXPECT_NEAR(fitted.height(), fitted.width() / 2, 1);

    // Natural size again.
    EXPECT_EQ(clickFit(page), QSize(2000, 1000));
    EXPECT_FALSE(page->ScaleImage()->Scaled());
    EXPECT_EQ(page->cmdScale()->toolTip(), QStringLiteral("将图片尺寸调整到窗口大小"));
}

TEST_F(ImagePageGui, FittedPictureIsNeverEnlarged)
{
    serve("/mid.png", pngOf(900, 450));
    frmBrowser* page = nullptr;
    const QSize fitted = openAndFit("/mid.png", QSize(900, 450), page);
    ASSERT_TRUE(fitted.isValid());
    EXPECT_LT(fitted.width(), 900);
    QSignalSpy sized(page->ScaleImage(), &cScaleWebImage::ImageSized);
    page->FrameWindow()->resize(1200, 900);
    ASSERT_TRUE(WaitFor([&] { return !sized.isEmpty() && sized.last().first().toSize() == QSize(900, 450); },
                                kWait));
}

// A document whose body holds one picture counts as an image page although
// its address names no picture; one with more does not.
TEST_F(ImagePageGui, BodyWithOnePictureIsAnImagePage)
{
    serve("/p.png", pngOf(1600, 1200));
    server->setPage("/single", "<html><body><img src=\"/p.png\"></body></html>");
    server->setPage("/two", "<html><body><p>text</p><img src=\"/p.png\"></body></html>");
    frmBrowser* page = nullptr;
    const QSize fitted = openAndFit("/single", QSize(1600, 1200), page);
    ASSERT_TRUE(fitted.isValid());
    EXPECT_LE(fitted.height(), viewport(page).height());

    frmBrowser* other = main->page(open("/two"));
    ASSERT_TRUE(other);
    // The page's own question went to the document when it completed: a
    // later one is answered after it.
    int count = -1;
    other->webMe()->BodyElements([&](int n, const QString&) { count = n; });
    ASSERT_TRUE(WaitFor([&] { return count >= 0; }, kWait));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(other->ScaleImage());
}

// A page too busy to answer within the bound (a huge picture decoding on a
// loaded machine does the same) is asked again: its picture is known and
// fitted once the page is free.
TEST_F(ImagePageGui, ABusyPageIsAskedAgainForItsPicture)
{
    cScaleWebImage::SetSizeReplyBoundForTests(2000);
    struct Restore {
        ~Restore() { cScaleWebImage::SetSizeReplyBoundForTests(0); }
    } restore;
    serve("/p.png", pngOf(1600, 1200));
    // Three turns of 3 s each: a question that comes between two turns
    // waits longer than the bound for its answer.
    server->setPage("/busy", "<html><head><script>"
                             "var turns = 3; function busy() { var t = Date.now(); while (Date.now() - t < 3000) {}"
                             " if (--turns > 0) setTimeout(busy, 0); }"
                             "addEventListener('load', function() { setTimeout(busy, 0); });"
                             "</script></head><body><img src=\"/p.png\"></body></html>");
    frmBrowser* page = nullptr;
    const QSize fitted = openAndFit("/busy", QSize(1600, 1200), page);
    ASSERT_TRUE(fitted.isValid());
    EXPECT_LE(fitted.height(), viewport(page).height());
}

// Bad pictures: a 10,000 x 10,000 picture is fitted like any other and the
// page stays alive; a broken picture gives no size to fit, the button still
// works and nothing else happens.
TEST_F(ImagePageGui, HugeAndBrokenPictures)
{
    serve("/huge.png", bitmapPng(10000, 10000));
    frmBrowser* page = nullptr;
    const QSize fitted = openAndFit("/huge.png", QSize(10000, 10000), page);
    ASSERT_TRUE(fitted.isValid());
    EXPECT_EQ(fitted.width(), fitted.height());
    EXPECT_LE(fitted.height(), viewport(page).height());

    serve("/broken.png", QByteArray("\x89PNG\r\n\x1a\nthis is no picture", 26));
    bool done = false;
    QObject::connect(page->webMe(), &webctl::WebBrowserControl::DocumentComplete,
                     [&](webctl::WebBrowserControl*, const QString& u) { done = done || u.endsWith("/broken.png"); });
    page->Navigate(url("/broken.png"), false, QString());
    ASSERT_TRUE(WaitFor([&] { return done; }, kWait));
    ASSERT_TRUE(WaitFor([&] { return page->ScaleImage() && page->ScaleImage()->NaturalSize() != QSize(10000, 10000); },
                                kWait));
    page->cmdScale()->click();
    EXPECT_TRUE(page->ScaleImage()->Scaled());
    EXPECT_TRUE(WaitFor([&] { return !page->webMe()->Busy(); }, kWait));

    // A fit that finds no size (what a picture that never decoded gives) is
    // told in one box under the program's title, however often the window
    // is resized while it is up.
    const auto boxes = [&] { return page->findChildren<QMessageBox*>(); };
    for (auto* box : boxes())
        box->close();
    ASSERT_TRUE(WaitFor([&] { return boxes().isEmpty(); }, kWait));
    page->ScaleImage()->mWin_onresize(pagehost::ImageMetrics{});
    page->ScaleImage()->mWin_onresize(pagehost::ImageMetrics{});
    ASSERT_TRUE(WaitFor([&] { return boxes().size() == 1 && boxes().first()->isVisible(); }, kWait));
    QMessageBox* told = boxes().first();
    EXPECT_EQ(told->text(), QStringLiteral("图片没有可以调整的尺寸"));
    EXPECT_EQ(told->windowTitle(), shellSettings().gAppTitle);
    told->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(WaitFor([&] { return boxes().isEmpty(); }, kWait));
}
