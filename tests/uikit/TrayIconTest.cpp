/*
 * Drives a tray icon object by emitting QSystemTrayIcon's own signals by hand, so no desktop tray
 * has to react. Activation reasons are first checked as a plain translation into button numbers,
 * then as the clicks the object raises for them. The fixture adds the icon before it sets picture
 * and tip, and the tests read results back from the live icon, from signal spies and from the
 * balloon last recorded. Balloons are checked for cut texts, for a single end and for being
 * ignored once the icon is removed.
 */
#include "platform/codepage.h"
#include "uikit/cTray.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

TEST(TrayClick, ActivationsBecomeButtonsAndDoubleClicks)
{
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool click;
        int button;
        bool dbl;
    };
    // The left button is 1, the right 2 and the middle 4. A double click keeps button 1 and
    // differs from a single click only by its flag.
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, true, 1, false},     {QSystemTrayIcon::DoubleClick, true, 1, true},
        {QSystemTrayIcon::Context, true, 2, false},     {QSystemTrayIcon::MiddleClick, true, 4, false},
        {QSystemTrayIcon::Unknown, false, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<TrayClick> t = ClickOfActivation(c.reason);
        ASSERT_EQ(t.has_value(), c.click) << c.reason;
        // For Unknown there is no value, so that row's button and flag are never compared.
        if (t) {
            EXPECT_EQ(t->Button, c.button) << c.reason;
            EXPECT_EQ(t->DBClick, c.dbl) << c.reason;
        }
    }
}

class TrayIcon : public ::testing::Test {
protected:
    void SetUp() override
    {
        QPixmap p(16, 16);
        p.fill(Qt::red);
        icon = QIcon(p);
        tray.AddTrayIcon(&pic);
        tray.SetTrayIcon(icon);
        tray.SetTrayTip(QStringLiteral("澜钧浏览器"));
    }
    // Declared before the tray and so destroyed after it: the tray was given this widget's
    // address.
    QWidget pic;
    QIcon icon;
    cTray tray;
};

TEST_F(TrayIcon, TheIconShowsItsPictureAndTip)
{
    QSystemTrayIcon* shown = tray.Icon();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toolTip(), QStringLiteral("澜钧浏览器"));
    // Copies of a QIcon share one cache key, so this proves that the very same icon was kept, not
    // one that merely looks alike.
    EXPECT_EQ(shown->icon().cacheKey(), icon.cacheKey());
    EXPECT_TRUE(shown->isVisible());
    // A null picture changes nothing.
    tray.SetTrayIcon(QIcon());
    EXPECT_EQ(shown->icon().cacheKey(), icon.cacheKey());
}

TEST_F(TrayIcon, ADoubleClickRaisesEachReleaseAndTheDoubleClick)
{
    QSignalSpy clicks(&tray, &cTray::MouseClick);
    // Unknown raises nothing: five activations give four clicks, and the middle click lands at
    // index 3.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Trigger,
                        QSystemTrayIcon::Unknown, QSystemTrayIcon::MiddleClick})
        emit tray.Icon()->activated(reason);
    // Stops the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(clicks.size(), 4);
    const QList<QPair<int, bool>> expected = {{1, false}, {1, true}, {1, false}, {4, false}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clicks[i][0].toInt(), expected[i].first);
        EXPECT_EQ(clicks[i][1].toBool(), expected[i].second);
    }
}

TEST_F(TrayIcon, ABalloonKeepsTheTipAndShowsAnIconOnlyWithATitle)
{
    // A warning is asked for, but without a title the recorded flag falls back to none.
    tray.SetTrayMsgbox(QStringLiteral("已经最小化到托盘"), NIIF_WARNING, QString(), 2000);
    const TrayBalloon& b = tray.LastBalloon();
    EXPECT_EQ(b.iconFlags, NIIF_NONE);
    EXPECT_EQ(b.text, QStringLiteral("已经最小化到托盘"));
    EXPECT_EQ(b.timeoutMs, 2000);
    EXPECT_EQ(tray.Icon()->toolTip(), QStringLiteral("澜钧浏览器"));
    EXPECT_EQ(tray.Icon()->icon().cacheKey(), icon.cacheKey());

    tray.SetTrayMsgbox(QStringLiteral("x"), NIIF_WARNING, QStringLiteral("标题"), 10);
    EXPECT_EQ(tray.LastBalloon().iconFlags, NIIF_WARNING);
    EXPECT_EQ(tray.LastBalloon().title, QStringLiteral("标题"));
}

TEST_F(TrayIcon, TextsAreCutToTheirLengthsWholeCharactersOnly)
{
    // 100 double-byte characters: 200 bytes each.
    const QString tip = QString(100, QChar(0x6F9C));
    tray.SetTrayTip(tip);
    // The leading single-byte letter shifts the pairs: the text stops at 1 + 127 * 2 = 255 bytes
    // and the title at 1 + 31 * 2 = 63. One more character would make 257 and 65.
    tray.SetTrayMsgbox(QStringLiteral("a") + QString(200, QChar(0x6F9C)), 0, QStringLiteral("a") + tip, 1000);
    EXPECT_EQ(tray.Icon()->toolTip(), QString(63, QChar(0x6F9C))); // the 64th would need byte 128
    EXPECT_EQ(tray.LastBalloon().text, QStringLiteral("a") + QString(127, QChar(0x6F9C)));
    EXPECT_EQ(tray.LastBalloon().title, QStringLiteral("a") + QString(31, QChar(0x6F9C)));
}

// Each balloon ends once: by its time-out, or by the user's click; a
// time-out of 0 never ends it by itself.
TEST_F(TrayIcon, ABalloonEndsOnceByItsTimeOutOrByAClick)
{
    QSignalSpy ends(&tray, &cTray::TrayMsgBoxClick);
    tray.SetTrayMsgbox(QStringLiteral("消息"), 0, QString(), 20);
    ASSERT_TRUE(ends.wait(5000));
    // The argument tells how the balloon ended: true for the time-out, false for a click.
    EXPECT_TRUE(ends[0][0].toBool());
    emit tray.Icon()->messageClicked(); // a click after it ended
    EXPECT_EQ(ends.size(), 1);

    tray.SetTrayMsgbox(QStringLiteral("消息"), 0, QString(), 50);
    emit tray.Icon()->messageClicked();
    ASSERT_EQ(ends.size(), 2);
    EXPECT_FALSE(ends[1][0].toBool());
    EXPECT_FALSE(ends.wait(300)); // its time-out reports nothing more

    tray.SetTrayMsgbox(QStringLiteral("消息"), 0, QString(), 0);
    EXPECT_FALSE(ends.wait(300));
    emit tray.Icon()->messageClicked();
    ASSERT_EQ(ends.size(), 3);
    EXPECT_FALSE(ends[2][0].toBool());
}

TEST_F(TrayIcon, RemovedIconIsNotShownAndTakesNoCalls)
{
    EXPECT_TRUE(tray.Added());
    // The offscreen desktop has no tray: the icon is added but not shown.
    EXPECT_EQ(tray.IconShown(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.DelTrayIcon();
    EXPECT_FALSE(tray.Added());
    EXPECT_EQ(tray.Icon(), nullptr);
    EXPECT_FALSE(tray.IconShown());
    QSignalSpy ends(&tray, &cTray::TrayMsgBoxClick);
    tray.SetTrayMsgbox(QStringLiteral("消息"), 0, QString(), 10);
    // No balloon came before in this test, so an empty text shows that the call recorded nothing.
    EXPECT_TRUE(tray.LastBalloon().text.isEmpty());
    EXPECT_FALSE(ends.wait(200));
}
