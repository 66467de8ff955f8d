// Plug-ins of every kind in a real main window: restored from the saved
// list at start, their menu command chosen with the mouse, their tool band
// in the rebar hidden and shown from the toolbars menu, their side band
// listed, their command run, and page activation reported to them.
#include "mainwindow/CommandsFixture.h"
#include "SampleLog.h"

#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugins_Command.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <dlfcn.h>

namespace {

const char* const kLibraries[] = {"sample_menu.so", "sample_toolband.so", "sample_sideband.so", "sample_command.so"};

class PluginsGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("plugin"));
        QString list = QStringLiteral("[Plugin]\r\nCount= 4\r\n");
        int i = 0;
        for (const char* library : kLibraries) {
            ++i;
            const QString name = QString::fromLatin1(library).section(QLatin1Char('.'), 0, 0);
            QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/tests/plugins/") + QLatin1String(library),
                        dir.filePath(QStringLiteral("plugin/") + QLatin1String(library)));
            writeFile(dir.filePath(QStringLiteral("plugin/%1.ini").arg(name)),
                      codepage::toAnsi(QStringLiteral("[General]\r\nFlag=TW_Plugin\r\n[plugin]\r\nFileName=%1\r\nname=%2\r\n"
                                                      "classid={0000000%3-0000-0000-0000-000000000000}\r\n")
                                           .arg(QLatin1String(library), name)
                                           .arg(i)));
            list += QStringLiteral("FileName_%1=%app%plugin/%2.ini\r\nEnabled_%1=1\r\n").arg(i).arg(name);
        }
        writeFile(dir.filePath(QStringLiteral("tarnwick.ini")), codepage::toAnsi(list));
        CommandsFixture::SetUp();
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
    }
    QString sampleLog(const char* library) const
    {
        return SamplePluginLog(dir.filePath(QStringLiteral("plugin/") + QLatin1String(library)));
    }
    // Shows `menu` (owned by the main window) and clicks the item with `id`.
    void chooseId(HMENU menu, UINT id)
    {
        clickWhenShown(menu, -1, id);
        const QPoint at = main->mapToGlobal(QPoint(40, 40));
        TrackPopupMenu(menu, 0, at.x(), at.y(), main.get());
    }
    static QString itemText(HMENU menu, UINT id)
    {
        QString text;
        GetMenuStringW(menu, id, &text, 256, MF_BYCOMMAND);
        return text;
    }
};

TEST_F(PluginsGui, EveryKindWorksInTheWindow)
{
    // The plug-ins load once the window has shown.
    PluginGlobals& p = pluginGlobals();
    ASSERT_TRUE(WaitFor([&] { return p.gPluginCount == 4; }));

    // The menu command, in Tools > 插件.
    const HMENU tools = GetSubMenu(uikitGlobals().gMainMenu, 3);
    const int last = GetMenuItemCount(tools) - 1;
    EXPECT_EQ(GetSubMenu(tools, last), p.gPluginMenuPopup->hwnd());
    EXPECT_EQ(itemText(p.gPluginMenuPopup->hwnd(), 201), QStringLiteral("示例菜单命令"));
    MainGlobals& g = mainGlobals();
    const int before = g.gPageCount;
    ASSERT_TRUE(WaitFor([&] { return page(g.gActivePage)->webMe()->LocationURL() == QStringLiteral("about:blank"); }));
    chooseId(p.gPluginMenuPopup->hwnd(), 201);
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount == before + 1; }));
    EXPECT_TRUE(sampleLog("sample_menu.so").contains(QStringLiteral("OnClick;")));
    // The new page's activation reached the plug-in's events, with the page
    // that was active before (the new one has no address yet).
    EXPECT_TRUE(WaitFor([&] { return sampleLog("sample_menu.so").contains(QStringLiteral("OnClick;ActiveWindow(,about:blank);")); }))
        << sampleLog("sample_menu.so").toStdString();

    // The tool band: a band of the rebar, with a checked item in the
    // toolbars menu that hides and shows it.
    const HMENU toolbars = uikitGlobals().gToolbarsMenu->hwnd();
    EXPECT_EQ(itemText(toolbars, 201), QStringLiteral("示例工具栏"));
    EXPECT_TRUE(GetMenuState(toolbars, 201, MF_BYCOMMAND) & MF_CHECKED);
    CmnRebar* rebar = main->Rebar();
    const int band = rebar->IdToIndex(201);
    ASSERT_GE(band, 0);
    QWidget* bandWindow = rebar->BandChild(band);
    ASSERT_TRUE(bandWindow);
    EXPECT_EQ(bandWindow->objectName(), QStringLiteral("sampleBand"));
    EXPECT_TRUE(WaitFor([&] { return bandWindow->isVisible(); }));
    main->grab().save(QStringLiteral(CORVANE_BINARY_DIR "/screens/plugins_toolband.png"));

    chooseId(toolbars, 201);
    EXPECT_TRUE(WaitFor([&] { return !bandWindow->isVisible(); }));
    EXPECT_FALSE(GetMenuState(toolbars, 201, MF_BYCOMMAND) & MF_CHECKED);
    chooseId(toolbars, 201);
    EXPECT_TRUE(WaitFor([&] { return bandWindow->isVisible(); }));
    EXPECT_TRUE(GetMenuState(toolbars, 201, MF_BYCOMMAND) & MF_CHECKED);

    // The side band is listed in the side-panel menu, its window in the
    // panel's band area.
    EXPECT_EQ(itemText(uikitGlobals().gSidebarMenu->hwnd(), 201), QStringLiteral("示例侧边栏"));
    EXPECT_TRUE(sampleLog("sample_sideband.so").contains(QStringLiteral("SetParent(window)")));

    // The command, by position.
    EXPECT_EQ(p.gPluginCommands->GetTitle(1), QStringLiteral("示例命令"));
    EXPECT_TRUE(p.gPluginCommands->Run(1));

    // The last page closed: the plug-ins hear that none is active.
    while (g.gPageCount > 1) main->UnloadBrowser(g.gActivePage);
    main->UnloadBrowser(g.gActivePage);
    EXPECT_TRUE(WaitFor([&] { return sampleLog("sample_menu.so").contains(QStringLiteral("ActiveWindow(null,")); }))
        << sampleLog("sample_menu.so").toStdString();
}

} // namespace
