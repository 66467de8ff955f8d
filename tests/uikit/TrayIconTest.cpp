#include "platform/codepage.h"
#include "uikit/cTray.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

TEST(TrayCallback, DecodesButtonUpsDoubleClicksAndBalloonEnds)
{
    using K = TrayCallback::Kind;
    struct Case {
        int message;
        K kind;
        int button;
        bool dbl;
        bool closeClick;
    };
    const Case cases[] = {
        {514, K::MouseClick, 1, false, false},  {515, K::MouseClick, 1, true, false},
        {517, K::MouseClick, 2, false, false},  {518, K::MouseClick, 2, true, false},
        {520, K::MouseClick, 4, false, false},  {521, K::MouseClick, 4, true, false},
        {1028, K::MsgBoxClick, 0, false, true}, {1029, K::MsgBoxClick, 0, false, false},
        {512, K::None, 0, false, false},        {513, K::None, 0, false, false}, // a move, a button down
        {516, K::None, 0, false, false},        {0, K::None, 0, false, false},
    };
    for (const Case& c : cases) {
        const TrayCallback t = DecodeTrayCallback(c.message);
        EXPECT_EQ(t.kind, c.kind) << c.message;
        EXPECT_EQ(t.Button, c.button) << c.message;
        EXPECT_EQ(t.DBClick, c.dbl) << c.message;
        EXPECT_EQ(t.CloseClick, c.closeClick) << c.message;
    }
    EXPECT_EQ(TrayCallbackMessage(QSystemTrayIcon::Trigger), 514);
    EXPECT_EQ(TrayCallbackMessage(QSystemTrayIcon::DoubleClick), 515);
    EXPECT_EQ(TrayCallbackMessage(QSystemTrayIcon::Context), 517);
    EXPECT_EQ(TrayCallbackMessage(QSystemTrayIcon::MiddleClick), 520);
    EXPECT_EQ(TrayCallbackMessage(QSystemTrayIcon::Unknown), 0);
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
    QWidget pic;
    QIcon icon;
    cTray tray;
};

TEST_F(TrayIcon, ADoubleClickRaisesEachButtonUpAndTheDoubleClick)
{
    QSignalSpy clicks(&tray, &cTray::MouseClick);
    for (int m : {513, 514, 515, 514, 512, 520})
        tray.OnCallbackMessage(m);
    ASSERT_EQ(clicks.size(), 4);
    const QList<QPair<int, bool>> expected = {{1, false}, {1, true}, {1, false}, {4, false}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(clicks[i][0].toInt(), expected[i].first);
        EXPECT_EQ(clicks[i][1].toBool(), expected[i].second);
    }
}

TEST_F(TrayIcon, ANullPictureChangesNothing)
{
    const qint64 before = tray.Record().hIcon.cacheKey();
    tray.SetTrayIcon(QIcon());
    EXPECT_EQ(tray.Record().uFlags, NIF_TIP); // the last call sent stays the tip's
    EXPECT_EQ(tray.Record().hIcon.cacheKey(), before);
}

TEST_F(TrayIcon, ABalloonKeepsTheTipAndShowsAnIconOnlyWithATitle)
{
    tray.SetTrayMsgbox(QStringLiteral("已经最小化到托盘"), NIIF_WARNING, QString(), 2000);
    const TrayNotifyData& r = tray.Record();
    EXPECT_EQ(r.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO);
    EXPECT_EQ(r.dwInfoFlags, NIIF_NONE);
    EXPECT_EQ(codepage::fromAnsi(r.szTip), QStringLiteral("澜钧浏览器"));
    EXPECT_EQ(codepage::fromAnsi(r.szInfo), QStringLiteral("已经最小化到托盘"));
    EXPECT_EQ(r.hIcon.cacheKey(), icon.cacheKey());
    EXPECT_EQ(r.uTimeout, 2000u);
    EXPECT_EQ(r.window, &pic);

    tray.SetTrayMsgbox(QStringLiteral("x"), NIIF_WARNING, QStringLiteral("标题"), 10);
    EXPECT_EQ(tray.Record().dwInfoFlags, NIIF_WARNING);
    EXPECT_EQ(codepage::fromAnsi(tray.Record().szInfoTitle), QStringLiteral("标题"));
}

TEST_F(TrayIcon, TextsAreCutToTheirFieldsWholeCharactersOnly)
{
    // 100 double-byte characters: 200 bytes each.
    const QString tip = QString(100, QChar(0x6F9C));
    tray.SetTrayTip(tip);
    tray.SetTrayMsgbox(QStringLiteral("a") + QString(200, QChar(0x6F9C)), 0, QStringLiteral("a") + tip, 1000);
    const TrayNotifyData& r = tray.Record();
    EXPECT_EQ(r.szTip.size(), 126);       // 63 characters; the 64th would need byte 128
    EXPECT_EQ(r.szInfo.size(), 255);      // "a" and 127 characters
    EXPECT_EQ(r.szInfoTitle.size(), 63);  // "a" and 31 characters
    for (const QByteArray& field : {r.szTip, r.szInfo, r.szInfoTitle})
        EXPECT_TRUE(codepage::isValidAnsi(field));
}

TEST_F(TrayIcon, ABalloonNobodyClicksEndsWithItsTimeOut)
{
    QSignalSpy ends(&tray, &cTray::TrayMsgBoxClick);
    tray.SetTrayMsgbox(QStringLiteral("消息"), 0, QString(), 20);
    ASSERT_TRUE(ends.wait(5000));
    EXPECT_TRUE(ends[0][0].toBool());
    tray.OnCallbackMessage(1029);
    ASSERT_EQ(ends.size(), 2);
    EXPECT_FALSE(ends[1][0].toBool());
}

TEST_F(TrayIcon, RemovedIconIsNotShownAndTakesNoCalls)
{
    EXPECT_TRUE(tray.Added());
    // The offscreen desktop has no tray: the icon is added but not shown.
    EXPECT_EQ(tray.IconShown(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.DelTrayIcon();
    EXPECT_FALSE(tray.Added());
    EXPECT_FALSE(tray.IconShown());
    QSignalSpy ends(&tray, &cTray::TrayMsgBoxClick);
    tray.SetTrayMsgbox(QStringLiteral("消息"), 0, QString(), 10);
    EXPECT_FALSE(ends.wait(200));
}
