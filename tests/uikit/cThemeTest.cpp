// Toolbar skins: skin.ini sections, image strips with their alpha channel,
// the theme switch, the shipped skins and cutting a strip into a toolbar's
// images.
#include "uikit/cTheme.h"

#include "app/AppGlobals.h"
#include "platform/cmnctrl_toolbar.h"
#include "uikit/mAlphaToolbar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Each test gets its own temporary program folder holding one theme, t, with two identical strips,
// n.png and g.png, and a junk.png that is no image. There is no skin.ini until a test calls
// writeSkin, so what a skin may load is decided by that text alone.
class ThemeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application globals are reset first, because gAppPath is set just below and would
        // otherwise be overwritten again.
        resetAppGlobals();
        ASSERT_TRUE(dir.isValid());
        // The path ends in a slash, as in the shipped skins test. The theme has to lie in theme/t
        // below it, or Init("t") does not find it.
        appGlobals().gAppPath = dir.path() + u'/';
        themeDir = dir.filePath(QStringLiteral("theme/t"));
        QDir().mkpath(themeDir);
        // A strip of two 8 x 6 cells: transparent corner, half-transparent
        // second cell.
        QImage strip(16, 6, QImage::Format_ARGB32);
        // The order matters: the whole strip is made opaque first, then the second cell (x from 8
        // to 15) is overwritten, then the single corner pixel. The alpha checks at (0,0), (1,0)
        // and (9,3) rely on these three values.
        strip.fill(qRgba(200, 10, 10, 255));
        for (int y = 0; y < 6; ++y)
            for (int x = 8; x < 16; ++x) strip.setPixel(x, y, qRgba(0, 0, 255, 128));
        strip.setPixel(0, 0, qRgba(0, 0, 0, 0));
        ASSERT_TRUE(strip.save(themeDir + QStringLiteral("/n.png")));
        ASSERT_TRUE(strip.save(themeDir + QStringLiteral("/g.png")));
        // This file exists but cannot be decoded, which is a different failure from a strip whose
        // file is not there.
        QFile junk(themeDir + QStringLiteral("/junk.png"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an image");
    }
    // Truncate drops the text of an earlier call, so a loop can write one skin after another. The
    // file is closed when f goes out of scope, so the text is on disk before the skin is read.
    void writeSkin(const QByteArray& text)
    {
        QFile f(themeDir + QStringLiteral("/skin.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QTemporaryDir dir;
    QString themeDir;
};
}  // namespace

TEST_F(ThemeFixture, EachSectionDecidesItsOwnToolbar)
{
    // Each row is one section body and what loading it must leave behind.
    struct Case {
        const char* name;
        const char* section;  // body of [tbrmain]
        // 0 means both strips were loaded, 1 that the toolbar falls back to its default look.
        qint32 result;
        // Sizes are taken over even when a strip then fails: "gray missing" returns 1 but still
        // reports 8 x 6. Without usedefault=0 they are not read at all, so btcx=8 gives 0. A size
        // key that is left out gives 0 and is no error.
        int cx, cy;
    } cases[] = {
        {"both strips", "usedefault=0\nimgnormal=n.png\nimggray=g.png\nbtcx=8\nbtcy=6\n", 0, 8, 6},
        {"gray missing", "usedefault=0\nimgnormal=n.png\nbtcx=8\nbtcy=6\n", 1, 8, 6},
        {"gray file missing", "usedefault=0\nimgnormal=n.png\nimggray=none.png\nbtcx=8\n", 1, 8, 0},
        {"unreadable image", "usedefault=0\nimgnormal=n.png\nimggray=junk.png\n", 1, 0, 0},
        {"no size", "usedefault=0\nimgnormal=n.png\nimggray=g.png\n", 0, 0, 0},
        {"usedefault missing", "imgnormal=n.png\nimggray=g.png\nbtcx=8\n", 1, 0, 0},
        {"usedefault 2", "usedefault=2\nimgnormal=n.png\nimggray=g.png\nbtcx=8\n", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSkin(QByteArray("[tbrmain]\n") + c.section);
        // A new object for each case, so that no size or image of the previous case can satisfy
        // the checks.
        cODToolbar skin;
        EXPECT_EQ(skin.LoadImage(themeDir + QStringLiteral("/skin.ini"), QStringLiteral("tbrmain")), c.result);
        EXPECT_EQ(skin.ButtonWidth(), c.cx);
        EXPECT_EQ(skin.ButtonHeight(), c.cy);
        // Ties the result to the images in both directions: 0 requires both strips, and 1 requires
        // that at least one of them is null.
        EXPECT_EQ(c.result == 0, !skin.HImgNormal().isNull() && !skin.HImgGray().isNull());
    }
    cODToolbar none;
    EXPECT_EQ(none.LoadImage(themeDir + QStringLiteral("/missing.ini"), QStringLiteral("tbrmain")), 1);
}

TEST_F(ThemeFixture, InitFollowsTheSwitchAndTheFile)
{
    // Only the main toolbar is complete. The search toolbar names a gray strip that does not
    // exist, and the window toolbar has no section.
    writeSkin("[tbrmain]\nusedefault=0\nimgnormal=n.png\nimggray=g.png\nbtcx=8\nbtcy=6\n"
              "[tbrsearch]\nusedefault=0\nimgnormal=n.png\nimggray=nothing.png\n");
    // The switch stays at its default here, so Init must refuse although the theme folder and its
    // skin.ini are there.
    cTheme off;
    EXPECT_FALSE(off.Init(QStringLiteral("t")));
    EXPECT_TRUE(off.ThemeName().isEmpty());
    EXPECT_FALSE(off.OD_MainTbr->UseTheme);

    cTheme missing;
    missing.UseTheme = true;
    EXPECT_FALSE(missing.Init(QStringLiteral("nosuchtheme")));
    EXPECT_FALSE(missing.OD_MainTbr->UseTheme);

    cTheme on;
    on.UseTheme = true;
    // Init succeeds as soon as the switch is on and the skin is found. A toolbar whose section
    // fails only keeps its own UseTheme off.
    EXPECT_TRUE(on.Init(QStringLiteral("t")));
    EXPECT_EQ(on.ThemeName(), QStringLiteral("t"));
    EXPECT_TRUE(on.OD_MainTbr->UseTheme);
    EXPECT_FALSE(on.OD_WinTbr->UseTheme);
    EXPECT_FALSE(on.OD_SearchTbr->UseTheme);
    // Alpha survives loading: a clear pixel and a half-transparent cell.
    const QImage& img = on.OD_MainTbr->HImgNormal();
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(1, 0)), 255);
    EXPECT_EQ(qAlpha(img.pixel(9, 3)), 128);
    EXPECT_TRUE(on.GetMenuIcon().isNull());  // menuicon keeps its default
}

TEST_F(ThemeFixture, MenuIconStripsAndTheirSizes)
{
    // Menu icons have no gray strip, so imgnormal alone is enough for these sections, unlike those
    // of the toolbars.
    writeSkin("[menuicon]\nusedefault=0\nimgnormal=n.png\nbtcx=8\nbtcy=6\n"
              "[menuiconbig]\nusedefault=0\nimgnormal=g.png\nbtcx=16\nbtcy=6\n");
    cTheme theme;
    EXPECT_TRUE(theme.GetMenuIcon().isNull());  // no theme wanted yet
    theme.UseTheme = true;
    ASSERT_TRUE(theme.Init(QStringLiteral("t")));
    // The picture is the whole strip, 16 wide, while menuicon_cx is the width of one cell, 8.
    EXPECT_EQ(theme.GetMenuIcon().width(), 16);
    EXPECT_EQ(theme.menuicon_cx, 8);
    EXPECT_EQ(theme.menuicon_cy, 6);
    const QImage big = theme.GetBigMenuIcon();
    EXPECT_EQ(theme.menubicon_cx, 16);
    // Loaded once: a changed file does not change what the theme holds.
    QFile::remove(themeDir + QStringLiteral("/g.png"));
    // Equal cache keys mean that both calls returned the same shared image data. A second load
    // would have failed, as the file is gone by now.
    EXPECT_EQ(theme.GetBigMenuIcon().cacheKey(), big.cacheKey());
}

TEST(ShippedSkins, EveryToolbarStripLoadsAndCutsIntoItsCells)
{
    // The strips are rendered into the program folder by the build.
    resetAppGlobals();
    appGlobals().gAppPath = QStringLiteral(CORVANE_BINARY_DIR "/bin/");
    for (const char* name : {"vIvori", "small"}) {
        SCOPED_TRACE(name);
        cTheme theme;
        theme.UseTheme = true;
        ASSERT_TRUE(theme.Init(QString::fromLatin1(name)))
            << "no skin.ini in " << qPrintable(appGlobals().gAppPath) << "theme/";
        // The expected cell counts are fixed here, so a strip that gains or loses a picture needs
        // its number changed too. The pointers are borrowed from theme, which outlives the array.
        const struct {
            cODToolbar* skin;
            int cells;
        } toolbars[] = {{theme.OD_MainTbr.get(), 22}, {theme.OD_WinTbr.get(), 7},
                        {theme.OD_SearchTbr.get(), 4}};
        for (const auto& t : toolbars) {
            ASSERT_TRUE(t.skin->UseTheme) << "strips missing: build the theme_strips target";
            const int cx = t.skin->ButtonWidth(), cy = t.skin->ButtonHeight();
            // A zero width would make the cell arithmetic below meaningless, so the test stops
            // here.
            ASSERT_GT(cx, 0);
            EXPECT_EQ(t.skin->HImgNormal().width(), cx * t.cells);
            EXPECT_EQ(t.skin->HImgGray().size(), t.skin->HImgNormal().size());
            EXPECT_EQ(t.skin->HImgNormal().height(), cy);
            CmnToolbar tb;
            // The toolbar is created with the skin's cell size, which is the size its image lists
            // are cut by.
            tb.Create(nullptr, false, false, cx, cy, 0x9900, 9);
            tb.SetImageList(Tb::ImgNormal, t.skin->HImgNormal());
            tb.SetImageList(Tb::ImgDisabled, t.skin->HImgGray());
            // Cell k begins at x = k * cx. Both sides are converted to one format because QImage
            // does not treat images of different formats as equal.
            for (int k = 0; k < t.cells; ++k)
                EXPECT_TRUE(tb.GetImage(Tb::ImgNormal, k).convertToFormat(QImage::Format_ARGB32_Premultiplied) ==
                            t.skin->HImgNormal().copy(k * cx, 0, cx, cy).convertToFormat(QImage::Format_ARGB32_Premultiplied))
                    << "cell " << k;
            // Cells count from 0, so this index is one past the last and must give no picture.
            EXPECT_TRUE(tb.GetImage(Tb::ImgNormal, t.cells).isNull());
        }
        // The back button's cell of the main strip holds a picture with
        // see-through pixels around it.
        const QImage back = theme.OD_MainTbr->HImgNormal().copy(theme.OD_MainTbr->ButtonWidth(), 0,
                                                                 theme.OD_MainTbr->ButtonWidth(),
                                                                 theme.OD_MainTbr->ButtonHeight());
        // Pixels with an alpha above 200 count as opaque, the others as clear, soft edges
        // included. Requiring more than 10 of both rules out an empty cell as well as a solid one.
        int opaque = 0, clear = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x) (qAlpha(back.pixel(x, y)) > 200 ? opaque : clear) += 1;
        EXPECT_GT(opaque, 10);
        EXPECT_GT(clear, 10);
    }
}

TEST(LoadAlphaBitmapFile, UnreadableGivesNull)
{
    EXPECT_TRUE(LoadAlphaBitmapFile(QStringLiteral("/nonexistent/x.png")).isNull());
    // A null path must end like a missing file, with a null image.
    EXPECT_TRUE(LoadAlphaBitmapFile(QString()).isNull());
}
