// A plug-in's tool band beside the tab strip, in a maximised main window
// under a window manager: the band never takes the tab strip's row or width,
// a saved layout that squeezed the tab strip is repaired when read, and a
// tab stays clickable with the X server's own mouse (xdotool) even after the
// user drags the plug-in's band into the tab strip's row.
#include "mainwindow/CommandsFixture.h"

#include "app/cINIFile.h"
#include "input/plugin/PluginGlobals.h"
#include "mainwindow/mTabDecisions.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/codepage.h"
#include "support/X11Windows.h"
#include "uikit/cButton.h"
#include "uikit/cButtonBar.h"

namespace {

class ToolbandRowGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        if (!X11Windows::onX11())
            GTEST_SKIP() << "needs an X server";
        if (!X11Windows::xdotool({QStringLiteral("version")}))
            GTEST_SKIP() << "needs xdotool";
        ASSERT_TRUE(x.startWindowManager());
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("plugin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/tests/plugins/sample_toolband.so"),
                                dir.filePath(QStringLiteral("plugin/sample_toolband.so"))));
        writeFile(dir.filePath(QStringLiteral("plugin/sample_toolband.ini")),
                  "[General]\r\nFlag=TW_Plugin\r\n[plugin]\r\nFileName=sample_toolband.so\r\nname=sample_toolband\r\n"
                  "classid={00000002-0000-0000-0000-000000000000}\r\n");
        writeFile(dir.filePath(QStringLiteral("tarnwick.ini")),
                  "[Plugin]\r\nCount= 1\r\nFileName_1=%app%plugin/sample_toolband.ini\r\nEnabled_1=1\r\n" + layout());
    }
    // The [Toolbars] section the user's settings hold.
    virtual QByteArray layout() const { return {}; }
    void beforeLoad() override { appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log"))); }

    // Starts the window maximised, waits for the plug-in's band and opens a
    // second page, which is current.
    void startMaximised()
    {
        CommandsFixture::SetUp();
        main->showMaximized();
        ASSERT_TRUE(WaitFor([&] { return main->isMaximized() && main->width() > 1200; }, 20000));
        ASSERT_TRUE(WaitFor([&] { return pluginGlobals().gPluginCount == 1 && rebar()->IdToIndex(201) >= 0; }, 20000));
        ASSERT_TRUE(WaitFor([] { return mainGlobals().gActivePage == 1; }));
        const int second = open(QStringLiteral("about:blank#two"));
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == second; }));
    }
    CmnRebar* rebar() const { return main->m_cRebar(); }
    CmnRect bandRect(int id) const
    {
        CmnRect r;
        rebar()->SendRebarMessage(Rb::RB_GETRECT, rebar()->IdToIndex(id), reinterpret_cast<qintptr>(&r));
        return r;
    }
    // Clicks the first page's tab through the X server; true once its page
    // is current.
    bool clickFirstTab()
    {
        const cButtonRef tab = main->TabBar()->GetButtonByIndex(1);
        if (!tab)
            return false;
        const QPoint at = main->TabBar()->mapToGlobal(QPoint(tab->left() + tab->width() / 3, tab->height() / 2));
        X11Windows::xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        return WaitFor([] { return mainGlobals().gActivePage == 1; }, 10000);
    }
    QStringList logLines() const
    {
        QFile f(dir.filePath(QStringLiteral("Error.Log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QString savedTabs()
    {
        main->SaveBandLayout();
        cINIFile ini;
        ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
        return ini.ReadKey(QStringLiteral("Toolbars"), QStringLiteral("pTabs"), QString());
    }

    X11Windows x;
};

TEST_F(ToolbandRowGui, ThePluginsBandKeepsOffTheTabStripsRow)
{
    startMaximised();
    // The band has a row of its own, the tab strip the whole width of its row.
    const CmnRect tabs = bandRect(103), band = bandRect(201);
    EXPECT_EQ(tabs.Left, 0);
    EXPECT_EQ(tabs.Right, rebar()->width());
    EXPECT_NE(band.Top, tabs.Top);
    EXPECT_TRUE(main->TabBar()->isVisible());
    EXPECT_TRUE(clickFirstTab());
    // What is saved shows the tab strip at the next start.
    EXPECT_EQ(savedTabs().section(u',', 1, 1).toInt(), rebar()->width()) << savedTabs().toStdString();
}

TEST_F(ToolbandRowGui, AfterTheUserDragsThePluginsBandIntoTheTabRowATabStillShows)
{
    startMaximised();
    // The bars unlocked (View > Toolbars), so that a band can be dragged by
    // its gripper.
    if (rebar()->IsLocked())
        main->ToggleLockToolbar();
    ASSERT_FALSE(rebar()->IsLocked());
    // The band's gripper, dragged to the right end of the tab strip's row.
    const CmnRect band = bandRect(201), tabs = bandRect(103);
    const QPoint grip = rebar()->mapToGlobal(QPoint(band.Left + 6, (band.Top + band.Bottom) / 2));
    const QPoint into = rebar()->mapToGlobal(QPoint(rebar()->width() - 40, (tabs.Top + tabs.Bottom) / 2));
    ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())}));
    ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mousemove"), QString::number(into.x()), QString::number(into.y())}));
    ASSERT_TRUE(X11Windows::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(WaitFor([&] { return bandRect(201).Top == bandRect(103).Top; }, 10000))
        << bandRect(201).Top << ' ' << bandRect(103).Top;
    // The tab strip keeps room for a tab of its natural width.
    EXPECT_GE(bandRect(103).Right - bandRect(103).Left, tabs::kTabAreaLeastWidth);
    EXPECT_TRUE(clickFirstTab());
}

// The layout a plug-in's band once left behind: the tab strip saved 4
// pixels wide in the search bar's row.
class SqueezedLayoutGui : public ToolbandRowGui {
protected:
    QByteArray layout() const override
    {
        return "[Toolbars]\r\npDefault=0\r\npMainMenu=0,1089,0,0\r\npMain=2,1280,1,0\r\npSmall=1,191,0,0\r\n"
               "pAddress=3,768,1,0\r\npSearch=5,512,0,0\r\npTabs=4,4,0,0\r\n";
    }
};

TEST_F(SqueezedLayoutGui, ASqueezedTabStripIsRepairedWhenReadAndLogged)
{
    startMaximised();
    const CmnRect tabs = bandRect(103);
    EXPECT_EQ(tabs.Left, 0);
    EXPECT_EQ(tabs.Right, rebar()->width());
    EXPECT_NE(bandRect(105).Top, tabs.Top);
    EXPECT_TRUE(clickFirstTab());
    const QStringList repaired = logLines().filter(QStringLiteral("LoadBandLayout"));
    ASSERT_EQ(repaired.size(), 1) << logLines().join(u'|').toStdString();
    EXPECT_TRUE(repaired[0].contains(QStringLiteral("pTabs=4,4,0,0")));
    EXPECT_EQ(savedTabs().section(u',', 1, 1).toInt(), rebar()->width()) << savedTabs().toStdString();
}

} // namespace
