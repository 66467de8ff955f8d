// The tab strip in a real window: a screenshot of a classic and a skinned
// strip with five tabs each, and a tab dragged to a new place.
#include "TabStripFixture.h"
#include "uikit/cButtonBar.h"
#include "uikit/mIconHelpers.h"

#include "ScaledScreen.h"

#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

const QStringList kTitles = {
    QStringLiteral("首页"),
    QStringLiteral("新闻中心"),
    QStringLiteral("澜钧浏览器帮助中心——常见问题与使用技巧大全"),
    QStringLiteral("空白页"),
    QStringLiteral("设置"),
};

// A small page icon: a blue globe on a transparent ground.
gdi::PictureRef PageIcon()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(20, 60, 140));
    p.setBrush(QColor(80, 150, 230));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    return gdi::PictureFromIcon(img);
}

class TabStripWindow : public TabStripEnv {
protected:
    void SetUp() override
    {
        TabStripEnv::SetUp();
        window.setWindowTitle(QStringLiteral("tab strip"));
        window.resize(460, 80);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, gdi::GetSysColor(gdi::COLOR_BTNFACE));
        window.setPalette(pal);
        window.setAutoFillBackground(true);
    }

    cButtonBar* makeStrip(int y, bool skin)
    {
        auto* strip = new cButtonBar(&window);
        strip->move(5, y);
        strip->IniMe();
        if (skin) {
            strip->LoadSkin(programFolder() + "tabs/");
            strip->setUseSkin(true);
        }
        for (int i = 0; i < kTitles.size(); ++i) {
            long pos = 0;
            const cButtonRef b = strip->Add(kTitles[i], 1, i + 1, QString(), pos);
            b->setImageNormal(PageIcon());
            b->settiptext(kTitles[i]);
        }
        return strip;
    }

    static QPoint centreOf(long position) { return QPoint(int((position - 1) * 80 + 40), 11); }

    QWidget window;
};

} // namespace

TEST_F(TabStripWindow, ScreenshotOfClassicAndSkinnedStrips)
{
    setTabCloseVi(1);
    mainGlobals().gIsTabCloseVisible = 1;
    cButtonBar* classic = makeStrip(8, false);
    cButtonBar* skinned = makeStrip(44, true);
    classic->CheckRadioButton(1);
    skinned->CheckRadioButton(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Tab 2 hot, tab 4 pressed (the left button held on it).
    QTest::mouseMove(classic, centreOf(2));
    TAB_WAIT_FOR(classic->GetButtonByIndex(2)->ButtonState() == long(cButton::StateHot));
    QTest::mousePress(classic, Qt::LeftButton, Qt::NoModifier, centreOf(4));
    ASSERT_EQ(classic->GetButtonByIndex(4)->ButtonState(), cButton::StatePressed);
    ASSERT_EQ(classic->GetButtonByIndex(2)->ButtonState(), cButton::StateHot);
    // The screen shows what the strips drew once the window has repainted.
    QImage shot;
    auto at = [&](cButtonBar* strip, int x, int y) {
        const qreal ratio = shot.width() / qreal(window.width());
        const QPoint p = strip->mapTo(&window, QPoint(x, y)) * ratio;
        return Rgb(shot, p.x(), p.y());
    };
    auto screenMatches = [&] {
        shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (shot.isNull())
            return false;
        for (cButtonBar* strip : {classic, skinned}) {
            const QImage surface = strip->StripImage();
            for (int x = 0; x < 400; x += 3)
                for (int y = 0; y < 22; y += 2)
                    if (at(strip, x, y) != Rgb(surface, x, y))
                        return false;
        }
        return true;
    };
    TAB_WAIT_FOR(screenMatches());
    EXPECT_TRUE(shot.save(QStringLiteral(CORVANE_BINARY_DIR "/tabstrip.png")));

    // Classic strip: pressed tab sunken, hot tab raised, current tab dithered.
    EXPECT_EQ(at(classic, 240, 10), Rgb(gdi::GetSysColor(gdi::COLOR_BTNSHADOW)));
    EXPECT_EQ(at(classic, 80, 10), Rgb(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT)));
    EXPECT_EQ(at(classic, 2, 20), Rgb(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT)));
    // The long title is cut with an ellipsis.
    EXPECT_TRUE(classic->GetButtonByIndex(3)->ShownCaption().endsWith(QStringLiteral("...")));
    // Skinned strip: the current tab's close box (icon resource 513) at
    // (59, 5); none on the other tabs.
    const QImage closeBox =
        LoadResourceIconPicture(513, QString()).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    QPoint dot(-1, -1);
    for (int y = 0; y < closeBox.height() && dot.x() < 0; ++y)
        for (int x = 0; x < closeBox.width() && dot.x() < 0; ++x)
            if (qAlpha(closeBox.pixel(x, y)) == 255)
                dot = QPoint(x, y);
    ASSERT_GE(dot.x(), 0);
    const QRgb cross = closeBox.pixel(dot) & 0xFFFFFFu;
    EXPECT_EQ(at(skinned, 59 + dot.x(), 5 + dot.y()), cross);
    EXPECT_NE(at(skinned, 80 + 59 + dot.x(), 5 + dot.y()), cross);
    QTest::mouseRelease(classic, Qt::LeftButton, Qt::NoModifier, centreOf(4));
}

TEST_F(TabStripWindow, DraggingATabMovesItWhereItIsDropped)
{
    cButtonBar* strip = makeStrip(8, false);
    // A second strip below: a drag of the first is not a drop for it.
    cButtonBar* other = makeStrip(44, false);
    strip->setDragIcon(QCursor(QPixmap(programFolder() + "tabs/drag.png"), 0, 0));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The owner's part, as a tab strip's owner does it: a left press names
    // the tab, moving with the button held starts the drag, the drop moves
    // the tab to the place under the pointer.
    long dragFrom = 0;
    QObject::connect(strip, &cButtonBar::MouseDown, [&](int button, int, int, int, cButton* hit) {
        dragFrom = (button == 1 && hit) ? hit->index : 0;
    });
    QObject::connect(strip, &cButtonBar::MouseMove, [&](int button, int, int, int, cButton*) {
        if (button == 1 && dragFrom > 0 && !strip->Dragging())
            strip->DragBegin();
    });
    QObject::connect(strip, &cButtonBar::DragDrop, [&](int x, int y) {
        if (const cButtonRef target = strip->Hittest(x, y))
            strip->MoveButton(dragFrom, target->index);
    });
    QSignalSpy drops(strip, &cButtonBar::DragDrop);
    QSignalSpy otherDrops(other, &cButtonBar::DragDrop);
    auto order = [&] {
        QList<long> tags;
        for (long i = 1; i <= strip->count(); ++i)
            tags << strip->GetButtonByIndex(i)->TagL;
        return tags;
    };

    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, centreOf(2));
    QTest::mouseMove(strip, centreOf(2) + QPoint(12, 0));
    TAB_WAIT_FOR(strip->Dragging());
    QTest::mouseMove(strip, centreOf(4));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, centreOf(4));
    TAB_WAIT_FOR(drops.count() == 1);
    EXPECT_FALSE(strip->Dragging());
    EXPECT_EQ(order(), (QList<long>{1, 3, 4, 2, 5}));
    EXPECT_EQ(strip->GetButtonByIndex(4)->left(), 240);
    EXPECT_EQ(strip->GetButtonByIndex(4)->ButtonState(), cButton::StateNormal);
    EXPECT_EQ(strip->TipToolText(4), kTitles[1]);

    // A drop on another strip moves nothing and is no drop for that strip.
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, centreOf(1));
    QTest::mouseMove(strip, centreOf(1) + QPoint(12, 0));
    TAB_WAIT_FOR(strip->Dragging());
    const QPoint outside = strip->mapFromGlobal(other->mapToGlobal(centreOf(2)));
    QTest::mouseMove(strip, outside);
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, outside);
    TAB_WAIT_FOR(!strip->Dragging());
    EXPECT_EQ(drops.count(), 1);
    EXPECT_EQ(otherDrops.count(), 0);
    EXPECT_EQ(order(), (QList<long>{1, 3, 4, 2, 5}));
}

// On a screen with two device pixels to the logical one (QT_SCALE_FACTOR=2)
// the strips are drawn with the screen's pixels, not as the one-to-one
// picture blown up: the same picture, with detail (text, icons, the close
// box) finer than a logical pixel.
TEST_F(TabStripWindow, StripsAreSharpOnAScaledScreen)
{
    setTabCloseVi(1);
    mainGlobals().gIsTabCloseVisible = 1;
    cButtonBar* classic = makeStrip(8, false);
    classic->CheckRadioButton(1);
    makeStrip(44, true)->CheckRadioButton(2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPixmap picture = window.grab();
    // The strip's own surface holds the screen's pixels.
    const QImage surface = classic->StripImage();
    EXPECT_EQ(surface.devicePixelRatio(), window.devicePixelRatioF());
    EXPECT_EQ(surface.size(), classic->size() * window.devicePixelRatioF());
    if (SavedForScaledRun(picture, window.size()))
        return;
    ASSERT_EQ(window.devicePixelRatioF(), 1.0);
    const ScaledComparison c = CompareScaled(picture.toImage(), RenderScaled());
    EXPECT_EQ(c.compared, window.width() * window.height());
    EXPECT_GT(c.sharpBlocks, 700);
    EXPECT_LT(c.meanDifference, 12.0);
}
