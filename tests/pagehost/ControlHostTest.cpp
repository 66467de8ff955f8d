// The control host: ambient properties before and after the control exists,
// placing, page message boxes, and Tab leaving a page without a document.
#include "pagehost/ShellSettings.h"
#include "support/EngineEnv.h"
#include "pagehost/cWebBrowser.h"

#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace webctl;

namespace {
struct RecordingCallback : IWBMessageCallback {
    QStringList prompts;
    QStringList titles;
    int ShowMessage(const QString& prompt, int, const QString& title, const QString&, int) override
    {
        prompts << prompt;
        titles << title;
        return IDCANCEL;
    }
    int ShowHelp(const QString&, int, int, int, int) override { return 0; }
};
} // namespace

TEST(ControlHost, AmbientPropertiesPlacingMessagesAndTab)
{
    SetEngineTestEnvironment();
    resetShellSettings();
    QWidget form;
    form.resize(640, 480);
    cWebBrowser host;
    EXPECT_EQ(host.HostInfo, 0x64884);
    EXPECT_EQ(host.DownloadCtrl(), 0x70);
    EXPECT_TRUE(host.BrowseMode());
    EXPECT_EQ(host.WBCtrl(), nullptr);

    // Set before the control exists: only stored, read at creation.
    host.setDownloadCtrl(0x780);
    host.setUserAgent("CorvaneTest/1.0");
    host.setBrowseMode(false); // no control yet: stored, nothing thrown
    host.INIAll(&form);
    ASSERT_NE(host.WBCtrl(), nullptr);
    EXPECT_EQ(host.WBCtrl()->DownloadControl(), 0x780);
    EXPECT_EQ(host.WBCtrl()->UserAgent(), "CorvaneTest/1.0");
    EXPECT_FALSE(host.WBCtrl()->UserMode());
    EXPECT_EQ(host.WBCtrl()->geometry(), QRect(0, 0, 640, 480));
    host.setDownloadCtrl(0x470); // the control reads it again at once
    EXPECT_EQ(host.WBCtrl()->DownloadControl(), 0x470);
    EXPECT_FALSE(host.AmbientProperty(-1).isValid());

    host.ResizeWeb(0, 24, 800, 576, false);
    EXPECT_EQ(host.WBCtrl()->geometry(), QRect(0, 24, 802, 576));

    // Page message boxes: " ActiveX " shows nothing; a callback gets the
    // program title as caption.
    RecordingCallback callback;
    host.MessageCallback = &callback;
    EXPECT_EQ(host.OnShowMessage("needs an ActiveX control", MB_OK), 0);
    EXPECT_TRUE(callback.prompts.isEmpty());
    EXPECT_EQ(host.OnShowMessage("hello", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(callback.titles, QStringList{QStringLiteral("澜钧浏览器")});

    // Keys reach the page window only while the focus flag is set; Tab on a
    // page without a document leaves it (forward without Shift) and is
    // consumed.
    QList<int> keys;
    QObject::connect(&host, &cWebBrowser::KeyDown, [&](int& code, int&) { keys << code; });
    QList<bool> directions;
    QObject::connect(&host, &cWebBrowser::TabNoFocus, [&](bool& forward) { directions << forward; });
    auto press = [](int key, Qt::KeyboardModifiers m = {}) { return QKeyEvent(QEvent::KeyPress, key, m); };
    EXPECT_FALSE(host.OnTranslateAccelerator(press(Qt::Key_Tab)));
    EXPECT_TRUE(keys.isEmpty());
    host.setFocus(true);
    EXPECT_FALSE(host.OnTranslateAccelerator(press(Qt::Key_Space)));
    // A key release is not translated.
    EXPECT_FALSE(host.OnTranslateAccelerator(QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, {})));
    EXPECT_TRUE(host.OnTranslateAccelerator(press(Qt::Key_Tab)));
    EXPECT_FALSE(host.Focus());
    host.setFocus(true);
    EXPECT_TRUE(host.OnTranslateAccelerator(press(Qt::Key_Backtab, Qt::ShiftModifier)));
    EXPECT_EQ(directions, (QList<bool>{true, false}));
    EXPECT_EQ(keys, (QList<int>{32, 9, 9}));

    EXPECT_FALSE(host.pvReleaseWBControl());
    EXPECT_EQ(host.WBCtrl(), nullptr);
}
