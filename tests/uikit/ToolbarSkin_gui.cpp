// The main and search toolbars in a rebar, once with the shipped "vIvori"
// skin and once without a skin, drawn for real and kept as a screenshot
// (build/tests/screens/toolbar_skin.png).
#include "ScaledScreen.h"
#include "app/AppGlobals.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_toolbar.h"
#include "uikit/cTheme.h"
#include "uikit/mControlLib.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
struct Btn {
    int id;
    const char* text;
    int image;
    int style;
};
const Btn kMain[] = {{102, "后退", 1, 24}, {103, "前进", 2, 24}, {104, "停止", 3, 16},
                     {119, "主页", 16, 16}, {105, "刷新", 4, 16}, {110, "最近关闭的页面", 9, 24},
                     {121, "工具", 18, 144}, {122, "邮件", 19, 144}, {123, "购物", 20, 144},
                     {124, "酷站", 21, 144}};
const Btn kSearch[] = {{1, "搜索", 0, 88}, {2, "多搜", 1, 88}, {3, "高亮关键字", 2, 16},
                       {4, "页面中查找(F3)", 3, 16}};

CmnToolbar* makeToolbar(QWidget* parent, const cODToolbar* skin, const Btn* buttons, int n)
{
    auto* tb = CreateControlLibObjectAs<CmnToolbar>(QString::fromLatin1(CmnClsid::Toolbar));
    const bool themed = skin && skin->UseTheme;
    tb->Create(parent, false, !themed, themed ? skin->ButtonWidth() : 24,
               themed ? skin->ButtonHeight() : 24, 0x9900, 9);
    if (themed) {
        tb->SetImageList(Tb::ImgNormal, skin->HImgNormal());
        tb->SetImageList(Tb::ImgDisabled, skin->HImgGray());
    }
    for (int i = 0; i < n; ++i)
        tb->AddButton(buttons[i].id, QString::fromUtf8(buttons[i].text), buttons[i].image, buttons[i].style);
    return tb;
}

QWidget* makeBars(QWidget* parent, cTheme* theme)
{
    auto* holder = new QWidget(parent);
    holder->setFixedSize(900, 80);
    auto* rb = CreateControlLibObjectAs<CmnRebar>(QString::fromLatin1(CmnClsid::Rebar));
    rb->Create(holder, 0, 0, 900, 80, 0xC600);
    CmnToolbar* main = makeToolbar(holder, theme ? theme->OD_MainTbr.get() : nullptr, kMain, 10);
    CmnToolbar* search = makeToolbar(holder, theme ? theme->OD_SearchTbr.get() : nullptr, kSearch, 4);
    main->EnableButton(103, false);  // forward has nowhere to go
    main->CheckButton(104, false);
    rb->InsertBand(101, main, Rb::RBBS_BREAK, 0, 0, QString());
    rb->InsertBand(105, search, Rb::RBBS_BREAK | Rb::RBBS_GRIPPERALWAYS, 0, 0, QStringLiteral("搜索"));
    rb->SetBandChildSize(101, 30, main->GetIdealSize().height());
    rb->SetBandChildSize(105, 0, search->GetIdealSize().height());
    holder->setObjectName(theme ? QStringLiteral("on") : QStringLiteral("off"));
    return holder;
}
}  // namespace

// The bars under the shipped vIvori skin, as the main window builds them.
class ToolbarSkinGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        appGlobals().gAppPath = QStringLiteral(CORVANE_BINARY_DIR "/bin/");
        theme.UseTheme = true;
        ASSERT_TRUE(theme.Init(QStringLiteral("vIvori")));
        ASSERT_TRUE(theme.OD_MainTbr->UseTheme);
    }

    cTheme theme;
};

TEST_F(ToolbarSkinGui, SkinOnAndOffScreenshot)
{

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* on = makeBars(&window, &theme);
    QWidget* off = makeBars(&window, nullptr);
    layout->addWidget(on);
    layout->addWidget(off);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // With the skin the back button carries its arrow image: its cell is
    // not all one colour. Without it the button shows its caption instead,
    // so the toolbar is wider.
    auto* mainOn = on->findChildren<CmnToolbar*>().value(0);
    auto* mainOff = off->findChildren<CmnToolbar*>().value(0);
    ASSERT_TRUE(mainOn && mainOff);
    const CmnRect back = mainOn->GetButtonRect(102);
    const QImage shotOn = mainOn->grab().toImage();
    QSet<QRgb> colours;
    for (int x = back.Left; x < back.Right; ++x)
        for (int y = back.Top; y < back.Bottom; ++y) colours.insert(shotOn.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    const CmnRect closedOn = mainOn->GetButtonRect(110), closedOff = mainOff->GetButtonRect(110);
    EXPECT_GT(closedOff.Right - closedOff.Left, closedOn.Right - closedOn.Left);

    const QPixmap shot = window.grab();
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    EXPECT_TRUE(shot.save(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/toolbar_skin.png")));
}

// On a screen with two device pixels to the logical one the skinned
// toolbars take the strips rendered with twice the pixels: the button
// pictures are sharp and stand where they stand one-to-one.
TEST_F(ToolbarSkinGui, SkinnedBarsAreSharpOnAScaledScreen)
{
    EXPECT_EQ(theme.OD_MainTbr->HImgNormal().devicePixelRatio(), qApp->devicePixelRatio());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(makeBars(&window, &theme));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The picture of 主页 (119), where the main toolbar draws it.
    const QList<CmnToolbar*> bars = window.findChildren<CmnToolbar*>();
    ASSERT_FALSE(bars.isEmpty());
    const CmnRect button = bars.first()->GetButtonRect(119);
    const QSize icon(theme.OD_MainTbr->ButtonWidth(), theme.OD_MainTbr->ButtonHeight());
    const QRect area(bars.first()->mapTo(&window, QPoint(button.Left + 4,
                                                         button.Top + (button.Bottom - button.Top - icon.height()) / 2)),
                     icon);
    const QPixmap picture = window.grab(area);
    if (SavedForScaledRun(picture, area.size()))
        return;
    ASSERT_EQ(window.devicePixelRatioF(), 1.0);
    const QImage one = picture.toImage(), two = RenderScaled();
    const ScaledComparison c = CompareScaled(one, two);
    EXPECT_EQ(c.compared, icon.width() * icon.height());
    EXPECT_GT(c.sharpBlocks, icon.width() * icon.height() / 24);
    // The icon theme draws its larger pictures with other strokes, so the
    // layout is checked by where the picture stands, not pixel by pixel.
    EXPECT_TRUE(SameContentBox(one, two)) << "one-to-one " << ContentBox(one).x() << "," << ContentBox(one).y()
                                          << " twice " << ContentBox(two).x() << "," << ContentBox(two).y();
}
