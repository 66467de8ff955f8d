// The balloon tooltip of a window and the captioned frame that picture boxes
// paint.
#include "platform/gdi.h"
#include "uikit/clsTooptip.h"
#include "uikit/mDrawFrame.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void moveInside(QWidget* w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

TEST(clsTooptip, TitleAndTextSetBeforeCreateApplyAtCreate)
{
    QLineEdit edit;
    edit.resize(200, 24);
    clsTooptip tip;
    tip.setParentHwnd(&edit);
    tip.setToolTipTitle(QStringLiteral("标题输入框"));
    tip.setToolTipText(QStringLiteral("标题为空则添加分割线"));
    EXPECT_EQ(tip.hwnd(), nullptr);
    ASSERT_TRUE(tip.Create());
    ASSERT_NE(tip.hwnd(), nullptr);
    EXPECT_EQ(tip.hwnd()->Title(), QStringLiteral("标题输入框"));
    EXPECT_EQ(tip.hwnd()->Text(), QStringLiteral("标题为空则添加分割线"));
    // After Create a new text reaches the tooltip at once.
    tip.setToolTipText(QStringLiteral("新的说明"));
    EXPECT_EQ(tip.hwnd()->Text(), QStringLiteral("新的说明"));
    // A second Create replaces the tooltip window.
    QPointer<ToolTipControl> first = tip.hwnd();
    tip.Create();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(tip.hwnd()->Text(), QStringLiteral("新的说明"));
}

TEST(clsTooptip, ShowsOnRestingPointerAndKeepsTheRectangleOfCreate)
{
    QLineEdit edit;
    edit.resize(120, 24);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    clsTooptip tip;
    tip.setParentHwnd(&edit);
    tip.setToolTipTitle(QStringLiteral("智能输入框"));
    tip.setToolTipText(QStringLiteral("可输入网址或关键字"));
    tip.Create();
    ToolTipControl* control = tip.hwnd();
    EXPECT_EQ(control->ToolRect(), QRect(0, 0, 120, 24));

    moveInside(&edit, QPoint(10, 10));
    ASSERT_TRUE(WaitFor([&] { return control->isVisible(); }, 5000));
    // The balloon holds the bold title above the text: the title adds a bold
    // line to its height, and a line as the title is wider than the same
    // line as the text.
    const int withTitle = control->height();
    control->SetTitle(0, QString());
    const int withoutTitle = control->height();
    QFont bold = control->font();
    bold.setBold(true);
    EXPECT_GE(withTitle - withoutTitle, QFontMetrics(bold).height());
    const QString wide = QStringLiteral("WWWWWWWWWWWW");
    ASSERT_GT(QFontMetrics(bold).horizontalAdvance(wide), control->fontMetrics().horizontalAdvance(wide));
    control->UpdateTipText(wide);
    const int asText = control->width();
    control->UpdateTipText(QStringLiteral("x"));
    control->SetTitle(0, wide);
    EXPECT_GT(control->width(), asText);
    control->SetTitle(0, QStringLiteral("智能输入框"));
    control->UpdateTipText(QStringLiteral("可输入网址或关键字"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), edit.mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&edit, &press);
    EXPECT_FALSE(control->isVisible());

    // Grown after Create: the new part is no hot area.
    edit.resize(300, 24);
    EXPECT_EQ(control->ToolRect(), QRect(0, 0, 120, 24));
    moveInside(&edit, QPoint(250, 10));
    EXPECT_FALSE(control->Pending());
    EXPECT_FALSE(control->isVisible());
    moveInside(&edit, QPoint(100, 10));
    EXPECT_TRUE(control->Pending());
}

TEST(CaptionFrame, FrameLineRunsThroughTheMiddleOfTheCaption)
{
    struct Case {
        int h;
        int top;
    };
    for (const Case c : {Case{0, 0}, Case{13, 6}, Case{14, 7}, Case{15, 8}, Case{17, 8}})
        EXPECT_EQ(CaptionFrameTop(c.h), c.top) << c.h;
}

// The pixel's colour without alpha (the palette's colours carry 16 bits a
// channel, the image 8).
QRgb rgbAt(const QImage& image, QPoint p) { return image.pixel(p) & 0xFFFFFF; }

QImage paintedBox(const QString& caption)
{
    QWidget box;
    box.resize(160, 80);
    QImage image(box.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DrawCaptionFrame(p, box, caption);
    return image;
}

TEST(CaptionFrame, EtchedFrameWithTheLineErasedBehindTheCaption)
{
    const QString caption = QStringLiteral("URL过滤");
    const QImage image = paintedBox(caption);
    QWidget probe;
    const QFontMetrics fm(probe.font());
    const int top = CaptionFrameTop(fm.height());
    const int w = fm.horizontalAdvance(caption);
    const QRgb shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW).rgb() & 0xFFFFFF;
    const QRgb light = gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT).rgb() & 0xFFFFFF;
    // Etched: the shadow line, then the light line inside it.
    EXPECT_EQ(rgbAt(image, QPoint(3, top)), shadow);
    EXPECT_EQ(rgbAt(image, QPoint(3, top + 1)), light);
    EXPECT_EQ(rgbAt(image, QPoint(0, top + 20)), shadow);
    EXPECT_EQ(rgbAt(image, QPoint(159, top + 20)), light);
    // Behind the caption (3 pixels either side) the line is gone.
    for (int x : {8, 10 + w / 2, 10 + w + 2})
        EXPECT_NE(rgbAt(image, QPoint(x, top)), shadow) << x;
    EXPECT_EQ(rgbAt(image, QPoint(10 + w + 4, top)), shadow);
}

TEST(CaptionFrame, EmptyCaptionDrawsTheFrameAtTheTopWithoutAGap)
{
    const QImage image = paintedBox(QString());
    const QRgb shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW).rgb() & 0xFFFFFF;
    for (int x : {3, 10, 40, 150})
        EXPECT_EQ(rgbAt(image, QPoint(x, 0)), shadow) << x;
}

} // namespace
