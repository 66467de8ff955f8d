// The shipped menu icon strips are exactly the artwork drawn in
// MenuIconArt.cpp (set CORVANE_WRITE_ICON_STRIPS=1 to write them anew), and
// they load into the image lists the menus draw from.
#include "MenuFixture.h"
#include "MenuIconArt.h"
#include "uikit/cImageList.h"
#include "uikit/mMenuResource.h"

#include <QImageReader>

using MenuIconStrip = MenuFixture;

// In write mode the file is saved before it is read back, so the comparison then runs against the
// image just written. Without the variable the stored file is left alone and any pixel that
// differs from the drawing fails the test.
TEST_F(MenuIconStrip, ShippedStripsAreTheDrawnArtwork)
{
    struct Strip {
        int id;
        int cells;
    } strips[] = {{108, 7}, {109, 1}};
    for (const Strip& s : strips) {
        // Both sides are brought to RGB32, because a PNG reader may choose another pixel format
        // and the comparison should depend on colours only.
        const QImage drawn = DrawMenuIconStrip(s.id).convertToFormat(QImage::Format_RGB32);
        const QString path = QStringLiteral(CORVANE_SOURCE_DIR "/resources/res/gif/%1.png").arg(s.id);
        if (qEnvironmentVariableIntValue("CORVANE_WRITE_ICON_STRIPS") == 1)
            ASSERT_TRUE(drawn.save(path));
        const QImage shipped = QImageReader(path).read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(shipped.isNull()) << path.toStdString();
        // The expected cell count comes from the table, not from the drawing, so a cell added or
        // lost in the artwork is noticed: 7 cells must be 112 pixels wide.
        EXPECT_EQ(shipped.size(), QSize(16 * s.cells, 16));
        EXPECT_TRUE(shipped == drawn) << "strip " << s.id << " differs from its artwork";
    }
}

TEST_F(MenuIconStrip, EveryCellHasArtworkAndAClearMask)
{
    cODMenus& od = *uikitGlobals().gODMenus;
    od.IniImageList(LoadMenuIconStrip(108), 16, 16, QStringLiteral("def"));
    od.IniImageList(LoadMenuIconStrip(109), 16, 16, QStringLiteral("plugin"));
    EXPECT_EQ(ImageList_GetImageCount(od.GetImgLstObj(QStringLiteral("def"))->hwnd()), 7);
    // Registered as "plugin" and asked for as "PLUGIN": the lookup by key ignores case.
    EXPECT_EQ(ImageList_GetImageCount(od.GetImgLstObj(QStringLiteral("PLUGIN"))->hwnd()), 1);
    for (int i = 0; i < 7; ++i) {
        QImage img = ImageList_GetImage(od.GetImgLstObj(QStringLiteral("def"))->hwnd(), i);
        int opaque = 0, clear = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                (qAlpha(img.pixel(x, y)) == 255 ? opaque : clear) += 1;
        // Of 256 pixels more than 30 must be opaque and more than 20 not, which catches an empty
        // cell as well as one whose magenta was not masked out.
        EXPECT_GT(opaque, 30) << "cell " << i;
        EXPECT_GT(clear, 20) << "cell " << i;
        EXPECT_EQ(opaque + clear, 256) << "cell " << i << " has half-transparent pixels";
    }
    // Cells 0 and 1 are the same picture, the second one grey.
    QImage add = ImageList_GetImage(od.GetImgLstObj(QStringLiteral("def"))->hwnd(), 0);
    // The pictures share their shapes and differ in colours, so their masks must agree pixel by
    // pixel. Greyness is tested as red and blue at most 8 apart, and just where the mask lets the
    // pixel show.
    QImage grey = ImageList_GetImage(od.GetImgLstObj(QStringLiteral("def"))->hwnd(), 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(qAlpha(add.pixel(x, y)), qAlpha(grey.pixel(x, y)));
            if (qAlpha(grey.pixel(x, y)))
                EXPECT_LE(qAbs(qRed(grey.pixel(x, y)) - qBlue(grey.pixel(x, y))), 8);
        }
}
