// The fit button of an image page, step by step: when it shows, what it
// offers, and that it follows the mouse onto itself.
#include "app/AppGlobals.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cScaleWebImage.h"
#include "pagehost/frmBrowser.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads the centre pixel of the 16 x 16 icon and masks off the alpha byte, so the result compares
// directly with a fill value such as 0x112233.
QRgb iconColour(const QPushButton* button)
{
    return button->icon().pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF;
}

} // namespace

TEST(ImagePage, FitButtonStates)
{
    resetAppGlobals();
    AppGlobals& a = appGlobals();
    // Two plain colours make the icons distinguishable by one pixel: the first is expected while
    // the picture is fitted, the second at natural size.
    a.gScaleImagePic1 = QImage(16, 16, QImage::Format_RGB32);
    a.gScaleImagePic1.fill(0x112233);
    a.gScaleImagePic2 = QImage(16, 16, QImage::Format_RGB32);
    a.gScaleImagePic2.fill(0x445566);
    frmBrowser page;
    QPushButton* button = page.cmdScale();
    cScaleWebImage scale;
    scale.IniMe(nullptr, &page);
    const QString offerFit = QStringLiteral("将图片尺寸调整到窗口大小");
    const QString offerNatural = QStringLiteral("扩展为常规大小");

    enum Step { Over, OverTooBig, Out, OntoButton, Click };
    // Each row starts from the state the row before it left, so the order matters: the same Out
    // step hides the button after OverTooBig but leaves it shown after OntoButton.
    const struct {
        const char* what;
        Step step;
        bool shown;
        bool scaled;
    } steps[] = {
        {"a picture that fits", Over, false, false},
        {"a picture larger than the window", OverTooBig, true, false},
        {"leaving the picture elsewhere", Out, false, false},
        {"back over the picture", OverTooBig, true, false},
        {"onto the button", OntoButton, true, false},
        {"the picture's mouseout then", Out, true, false},
        {"fitted", Click, true, true},
        {"a fitted picture fits, and still shows the button", Over, true, true},
        {"leaving a fitted picture", Out, false, true},
        {"a fitted picture entered again", Over, true, true},
        {"natural size again", Click, true, false},
    };
    button->show();
    button->hide();
    for (const auto& s : steps) {
        switch (s.step) {
        case Over: scale.DefaultSub(QStringLiteral("mouseover"), false); break;
        case OverTooBig: scale.DefaultSub(QStringLiteral("mouseover"), true); break;
        case Out: scale.DefaultSub(QStringLiteral("mouseout"), false); break;
        // sendEvent delivers before it returns, so the button has handled the enter event by the
        // time of the checks below.
        case OntoButton: {
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(button, &enter);
            break;
        }
        case Click: button->click(); break;
        }
        // isHidden() is asked because the test never shows the page, and isVisible() also needs
        // every ancestor to be visible.
        EXPECT_EQ(!button->isHidden(), s.shown) << s.what;
        EXPECT_EQ(scale.Scaled(), s.scaled) << s.what;
        // The tooltip names what the next click would do, hence the opposite of the present state.
        EXPECT_EQ(button->toolTip(), s.scaled ? offerNatural : offerFit) << s.what;
        EXPECT_EQ(iconColour(button), s.scaled ? 0x112233u : 0x445566u) << s.what;
    }
    // Released, the button no longer reaches the object.
    scale.ReleaseMe();
    // The last row left the picture at natural size, so a click that still arrived would turn
    // Scaled() true.
    button->click();
    EXPECT_FALSE(scale.Scaled());
}
