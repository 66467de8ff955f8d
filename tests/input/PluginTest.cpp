// The plug-in list, the host object and the four registries, over fake
// plug-in objects and over the sample libraries of tests/input/sampleplugins.
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "input/cCallByName.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/TWPluginLib.h"
#include "input/plugin/cOutPortInfo.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/cPlugins_Command.h"
#include "input/plugin/cPlugins_Menu.h"
#include "input/plugin/cPlugins_Sideband.h"
#include "input/plugin/cPlugins_Toolband.h"
#include "input/plugin/mPluginGuard.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/PagehostGlobals.h"
#include "platform/AppError.h"
#include "platform/menu.h"
#include "support/SettingsFixture.h"
#include "SampleLog.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <QDir>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace tw;

namespace {

// A plug-in object of the test: a command, a menu command or a side band,
// with a caption, counting what it is asked.
class Fake final : public ITWMenuPlugin, public ITWCommandPlugin, public ITWSideBand {
public:
    // With answersMenu false the object still answers IID_ITWUnknown and the other interfaces, but
    // QueryInterface refuses IID_ITWMenuPlugin.
    explicit Fake(std::string caption, bool answersMenu = true) : m_caption(std::move(caption)), m_menu(answersMenu) {}
    // The answer travels as void*, so the caller must cast it back to the very interface it asked
    // for. Each branch therefore casts to that base first, because the bases of one Fake lie at
    // different addresses.
    void* QueryInterface(const char* iid) override
    {
        void* p = nullptr;
        if (!std::strcmp(iid, IID_ITWUnknown)) p = static_cast<ITWMenuPlugin*>(this);
        else if (!std::strcmp(iid, IID_ITWMenuPlugin) && m_menu) p = static_cast<ITWMenuPlugin*>(this);
        else if (!std::strcmp(iid, IID_ITWCommandPlugin)) p = static_cast<ITWCommandPlugin*>(this);
        else if (!std::strcmp(iid, IID_ITWSideBand)) p = static_cast<ITWSideBand*>(this);
        // An answered interface carries a reference that its receiver has to release. A refused
        // one is null and leaves the count alone.
        if (p) ++refs;
        return p;
    }
    uint32_t AddRef() override { return ++refs; }
    // Counting down to zero destroys nothing here, because m_fakes owns the object.
    uint32_t Release() override { return --refs; }
    ITWUnknown* unk() { return static_cast<ITWMenuPlugin*>(this); }
    TWResult OnClick() override
    {
        ++clicks;
        return TW_OK;
    }
    // The text handed out points into m_caption, so it is valid while the Fake lives. On failure
    // *text is left unwritten.
    TWResult Caption(const char** text) override
    {
        if (failCaption) return TW_E_FAIL;
        *text = m_caption.c_str();
        return TW_OK;
    }
    TWResult Icon(const TWIcon** icon) override
    {
        *icon = nullptr; // no picture: the item takes picture 0 of "plugin"
        return TW_OK;
    }
    TWResult SetMenuItem(TWMenu, int32_t id) override
    {
        menuId = id;
        return TW_OK;
    }
    // The call is counted before the throw, so a run that throws still shows in runs. The result
    // is TW_TRUE for a reserved value of 0 and TW_FALSE for any other.
    TWResult Run(int32_t reserved, TWBool* result) override
    {
        ++runs;
        if (throwOnRun) throw std::runtime_error("boom");
        *result = reserved == 0 ? TW_TRUE : TW_FALSE;
        return TW_OK;
    }
    TWResult SetParent(TWWindow) override { return TW_OK; }
    TWResult Show(TWBool show) override
    {
        // Recorded before the answer is chosen, so a failing Show still leaves its entry.
        shows.push_back(show);
        return failShow ? TW_E_FAIL : TW_OK;
    }
    TWResult Resize(int32_t, int32_t, int32_t cx, int32_t cy) override
    {
        lastSize = {cx, cy};
        return TW_OK;
    }

    std::string m_caption;
    bool m_menu;
    uint32_t refs = 1;
    int clicks = 0, runs = 0, menuId = 0;
    bool failCaption = false, throwOnRun = false, failShow = false;
    std::vector<TWBool> shows;
    std::pair<int, int> lastSize{0, 0};
};

class PluginTest : public SettingsFixture {
protected:
    // The global state is reset first, so nothing carries over from the test before. The menus
    // come next, since adding a menu plug-in or a side band later creates items that the tests
    // look up there.
    void SetUp() override
    {
        SettingsFixture::SetUp();
        resetPluginGlobals();
        resetUikitGlobals();
        resetMainGlobals();
        // The log goes into the fixture's own folder, where log() reads it back.
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
        uikitGlobals().gODMenus = std::make_unique<cODMenus>();
        uikitGlobals().gSidebarMenu = std::make_unique<cPopMenu>();
        uikitGlobals().gSidebarMenu->Create(0);
        CreatePluginObjects();
    }
    void TearDown() override
    {
        // The registries go first, while the fakes they point to still exist. The fakes are
        // destroyed with the fixture object, after TearDown has returned.
        resetPluginGlobals();
        resetUikitGlobals();
        resetMainGlobals();
        SettingsFixture::TearDown();
    }
    // A plug-in object that outlives the registries holding it (they let
    // go of it in TearDown).
    Fake& fake(std::string caption)
    {
        m_fakes.push_back(std::make_unique<Fake>(std::move(caption)));
        return *m_fakes.back();
    }
    // Held by pointer so that a reference returned by fake() stays valid when the vector grows and
    // moves its elements.
    std::vector<std::unique_ptr<Fake>> m_fakes;
    int32_t add(ITWUnknown* object, int32_t kind)
    {
        // Starting from -7 shows that the host really wrote the 0 checked below. That check also
        // covers the calls whose result is a failure.
        int32_t answer = -7;
        const TWResult r = pluginGlobals().gOutPortInfo->AddPlugin(object, kind, &answer);
        EXPECT_EQ(answer, 0);
        return r;
    }
    int32_t remove(ITWUnknown* object, int32_t kind)
    {
        int32_t answer = -7;
        return pluginGlobals().gOutPortInfo->RemovePlugin(object, kind, &answer);
    }
    // Lists a menu by position as "id:text", for example "201:第一", so one comparison checks order,
    // numbering and captions together.
    static QStringList menuTexts(HMENU menu)
    {
        QStringList out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            QString text;
            GetMenuStringW(menu, UINT(i), &text, 256, MF_BYPOSITION);
            // The id is filled in first and the text last, so a percent mark inside a caption is
            // not taken for a placeholder.
            out << QStringLiteral("%1:%2").arg(GetMenuItemID(menu, i)).arg(text);
        }
        return out;
    }
    QString log() const { return QString::fromLocal8Bit(readBytes(QStringLiteral("Error.Log"))); }
    static QString sampleDir() { return QStringLiteral(CORVANE_BINARY_DIR "/tests/plugins/"); }
    // A description file in the program's plugin folder, with a copy of the
    // sample library it names beside it.
    QString describe(const QString& name, const QString& library, const QString& classId,
                     const QString& flag = QStringLiteral("TW_Plugin"))
    {
        const QString file = QStringLiteral("plugin/%1.ini").arg(name);
        // The blanks around the flag are deliberate input: the description still has to be
        // accepted with them. All four values are filled in by one arg call, so a value that
        // contains a percent mark is not replaced again.
        writeIni(file, QStringLiteral("[General]\nFlag= %1 \n[plugin]\nFileName=%2\nname=%3\nversion=1.2\nclassid=%4\n"
                                      "Icon=x.ico\nDescription=示例\n")
                           .arg(flag, library, name, classId));
        // The result is ignored on purpose. A copy fails when the sample does not exist, which the
        // missing.so case relies on, and when the target is already there, as when two
        // descriptions name the same library.
        QFile::copy(sampleDir() + library, path(QStringLiteral("plugin/") + library));
        return path(file);
    }
    QString sampleLog(const QString& library) const
    {
        // This must name the copy beside the description, not the one in sampleDir(). The helper
        // opens a library only if it is already loaded from that path and otherwise answers "(not
        // loaded)".
        return SamplePluginLog(path(QStringLiteral("plugin/") + library));
    }
};

const QString kClassId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

TEST(PluginPaths, StoredAndResolvedForms)
{
    struct Case {
        const char* path;
        const char* app;
        const char* stored;
    } cases[] = {
        {"/opt/corvane/plugin/a.ini", "/opt/corvane/", "%app%plugin/a.ini"},
        {"/OPT/Corvane/plugin/a.ini", "/opt/corvane/", "%app%plugin/a.ini"}, // case ignored
        {"/elsewhere/a.ini", "/opt/corvane/", "/elsewhere/a.ini"},
        // Only the first occurrence becomes the mark.
        {"/x/y/x/y/a.ini", "/x/y/", "%app%x/y/a.ini"},
    };
    for (const Case& c : cases) {
        const QString stored = PluginStoredPath(QString::fromUtf8(c.path), QString::fromUtf8(c.app));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.path;
    }
    // Resolving is not the mirror of storing: it replaces each mark, whatever its case. Here "/p/"
    // goes in twice, giving "/p/" + "plugin/" + "/p/" + ".ini", and the doubled slash is kept.
    EXPECT_EQ(PluginResolvedPath(QStringLiteral("%APP%plugin/%app%.ini"), QStringLiteral("/p/")),
              QStringLiteral("/p/plugin//p/.ini"));
}

TEST_F(PluginTest, DescriptionReadTitleAndInfo)
{
    cPlugin p;
    p.ReadData(describe(QStringLiteral("Demo"), QStringLiteral("sample_command.so"), kClassId));
    EXPECT_EQ(p.name, QStringLiteral("Demo"));
    EXPECT_EQ(p.version, QStringLiteral("1.2"));
    EXPECT_EQ(p.icon, QStringLiteral("x.ico"));
    // A disabled record shows in its title as a leading "- ". No library has been loaded at this
    // point, so this affects the record alone.
    p.setEnabled(false);
    EXPECT_EQ(p.GetTitle2(), QStringLiteral("- Demo"));
    // The path line shows the stored form of the path, not the resolved one, after an empty line
    // that sets it apart.
    EXPECT_EQ(p.GetPluginInfo(), QStringLiteral("名称：\tDemo\r\n版本：\t1.2\r\n说明：\t示例\r\n\r\n路径：\t")
                                     + p.storedPath);

    // A file that is no description leaves what was read.
    cPlugin q;
    q.name = QStringLiteral("kept");
    // The flag is compared with its case: "tw_plugin" is not "TW_Plugin", so the name in the file,
    // "Other", must not replace "kept".
    q.ReadData(describe(QStringLiteral("Other"), QStringLiteral("x.so"), kClassId, QStringLiteral("tw_plugin")));
    EXPECT_EQ(q.name, QStringLiteral("kept"));
}

TEST_F(PluginTest, SavedListHasTheCountWithItsBlankAndTheKeysInOrder)
{
    // Slot 0 of gPlugins exists after the reset and stands for no plug-in. The two records pushed
    // here therefore get the indexes 1 and 2, the same numbers as in the FileName_i and Enabled_i
    // keys.
    PluginGlobals& g = pluginGlobals();
    for (const char* stored : {"%app%plugin/a.ini", "/else/b.ini"}) {
        auto p = std::make_shared<cPlugin>();
        p->storedPath = QString::fromLatin1(stored);
        g.gPlugins.push_back(p);
    }
    // The count is a variable of its own and does not follow the vector, so code that adds records
    // has to set it too.
    g.gPluginCount = 2;
    g.gPlugins[2]->setEnabled(false);
    // The old section is longer than the new one and stands before another. Count=9 and FileName_9
    // have to vanish, while [Other] keeps its place and content.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[Plugin]\nCount=9\nFileName_9=old\n[Other]\nA=1\n"));
    EXPECT_TRUE(SavePluginList().ok);
    // The section is replaced where it stands, in one replacement.
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[Plugin]\nCount= 2\nFileName_1=%app%plugin/a.ini\nEnabled_1=1\n"
                             "FileName_2=/else/b.ini\nEnabled_2=0\n[Other]\nA=1\n"));
    // The settings save reaches it through its service.
    ASSERT_TRUE(bool(settingsServices().savePluginList));
}

TEST_F(PluginTest, BrokenLibrariesAreLoggedAndTheRecordStays)
{
    struct Case {
        const char* library;
        const char* classId;
        const char* why;
    } cases[] = {
        {"missing.so", "{11111111-2222-3333-4444-555555555555}", "missing.so"},
        {"broken_nofactory.so", "{11111111-2222-3333-4444-555555555555}", "has no TWCreateObject"},
        {"broken_nothing.so", "{11111111-2222-3333-4444-555555555555}", "made no object"},
        {"broken_nointerface.so", "{11111111-2222-3333-4444-555555555555}", "no plug-in interface"},
        {"sample_command.so", "not-a-class-id", "is not of the form"},
    };
    for (const Case& c : cases) {
        // Each case starts with an empty log, so a text left by an earlier case cannot satisfy the
        // checks.
        QFile::remove(path(QStringLiteral("Error.Log")));
        cPlugin p;
        p.ReadData(describe(QStringLiteral("Bad"), QString::fromLatin1(c.library), QString::fromLatin1(c.classId)));
        // A failure to load does not come back to the caller. It shows in IsLoaded() and in the
        // log, where the reason follows the general line. The last case uses a library that works,
        // so its class id alone is at fault.
        p.LoadPluginDLL();
        EXPECT_FALSE(p.IsLoaded()) << c.library;
        EXPECT_TRUE(log().contains(QStringLiteral("LoadPluginDLL,some error..."))) << c.library;
        EXPECT_TRUE(log().contains(QString::fromLatin1(c.why))) << c.library << ": " << log().toStdString();
    }
}

TEST_F(PluginTest, APluginThatThrowsIsLoggedAndTheBrowserGoesOn)
{
    cPlugin p;
    p.ReadData(describe(QStringLiteral("Throws"), QStringLiteral("broken_throws.so"), kClassId));
    p.LoadPluginDLL();
    // A failing Connect leaves the object with the record.
    EXPECT_TRUE(p.IsLoaded()) << log().toStdString();
    // The log line is made of the name of the call and the text of the exception, here "Plugin
    // Connect: " and the sample's own message.
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin Connect: sample plug-in refuses to connect")));
}

TEST_F(PluginTest, SampleCommandLoadsRegistersRunsAndComesBackAfterDisabling)
{
    cPlugin p;
    p.ReadData(describe(QStringLiteral("Cmd"), QStringLiteral("sample_command.so"), kClassId));
    p.LoadPluginDLL();
    ASSERT_TRUE(p.IsLoaded());
    cPlugins_Command& commands = *pluginGlobals().gPluginCommands;
    // The test adds nothing itself: loading connects the plug-in, and the plug-in registers its
    // command with the host. Positions start at 1.
    ASSERT_EQ(commands.Count(), 1);
    EXPECT_EQ(commands.GetTitle(1), QStringLiteral("示例命令"));
    EXPECT_TRUE(commands.Run(1));
    EXPECT_TRUE(sampleLog(QStringLiteral("sample_command.so")).contains(QStringLiteral("Run(0)")));
    // Disabled and enabled again: made and connected a second time.
    p.setEnabled(false);
    EXPECT_FALSE(p.IsLoaded());
    // Enabling is more than setting a flag: it loads and connects the plug-in again, without a
    // call of LoadPluginDLL here.
    p.setEnabled(true);
    EXPECT_TRUE(p.Enabled());
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_EQ(sampleLog(QStringLiteral("sample_command.so")).count(QStringLiteral("Connect;")), 2);
    // Disabling the record did not take the first registration out of the registry, so the second
    // connect brings the count to two.
    EXPECT_EQ(commands.Count(), 2);
}

// A gap in the stored list (a missing FileName_i) is logged and the
// entries after it load.
TEST_F(PluginTest, LoadPluginListRestoresTheSavedList)
{
    const QString a = describe(QStringLiteral("A"), QStringLiteral("sample_command.so"), kClassId);
    const QString b = describe(QStringLiteral("B"), QStringLiteral("sample_command.so"), kClassId);
    // The count says 3, but FileName_2 is absent. The third entry is stored as disabled.
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[Plugin]\nCount= 3\nFileName_1=%app%plugin/A.ini\nEnabled_1=1\n"
                            "FileName_3=%app%plugin/B.ini\nEnabled_3=0\n"));
    LoadPluginList();
    PluginGlobals& g = pluginGlobals();
    // The gap is closed up: stored entry 3 becomes gPlugins[2], and the count becomes the number
    // of entries found, not the 3 of the file.
    ASSERT_EQ(g.gPluginCount, 2);
    EXPECT_EQ(g.gPlugins[1]->resolvedPath, a);
    EXPECT_TRUE(g.gPlugins[1]->IsLoaded());
    EXPECT_EQ(g.gPlugins[2]->resolvedPath, b);
    // A disabled entry stays in the list with its paths read, but its library is not loaded.
    EXPECT_FALSE(g.gPlugins[2]->IsLoaded());
    // The count promised a second entry.
    EXPECT_TRUE(log().contains(QStringLiteral("entry 2 of 3 is missing")));
    // Releasing empties the slots but keeps both the vector and the count, so code that walks the
    // list afterwards must test each pointer.
    ReleasePlugins();
    EXPECT_FALSE(g.gPlugins[1]);
    EXPECT_EQ(g.gPluginCount, 2);
}

TEST_F(PluginTest, HostAnswersByKind)
{
    Fake& f = fake("f");
    struct Case {
        int32_t kind;
        TWResult result;
    } cases[] = {{0, TW_OK}, {5, TW_OK}, {TW_KIND_TOOLBAND, TW_E_TYPEMISMATCH}};
    // The kinds 0 and 5 are accepted and ignored, as the sum of the counts below shows. The tool
    // band kind is refused because Fake's QueryInterface has no answer for that interface.
    for (const Case& c : cases) EXPECT_EQ(add(f.unk(), c.kind), c.result) << c.kind;
    PluginGlobals& g = pluginGlobals();
    EXPECT_EQ(g.gPluginMenus->Count() + g.gPluginCommands->Count() + g.gPluginSidebands->Count(), 0);

    cOutPortInfo& host = *g.gOutPortInfo;
    // The out values in this test start as something other than the expected answer, so null,
    // false or 0 afterwards proves that the host wrote them.
    TWWindow window = reinterpret_cast<TWWindow>(1);
    ITWUnknown* web = reinterpret_cast<ITWUnknown*>(1);
    EXPECT_EQ(host.GetActiveWindow(&window), TW_OK);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(host.GetForegroundWebObj(&web), TW_OK);
    EXPECT_EQ(web, nullptr);
    TWBool shown = TW_TRUE;
    host.ShowPopupWindow(&f, &shown);
    EXPECT_EQ(shown, TW_FALSE);
    int32_t answer = 5;
    host.SendMessage(1, 2, 3, &answer);
    EXPECT_EQ(answer, 0);
    void* control = reinterpret_cast<void*>(1);
    // A control type the host does not know is no error: the result is TW_OK with a null control,
    // so a caller has to check the pointer as well.
    EXPECT_EQ(host.CreateTCmnCtrl(7, &control), TW_OK);
    EXPECT_EQ(control, nullptr);
    EXPECT_EQ(host.CreateTCmnCtrl(TW_CTRL_TREEVIEW, &control), TW_OK);
    ASSERT_NE(control, nullptr);
    // The control belongs to the caller. It arrives as void*, and deleting it through QObject runs
    // its virtual destructor.
    delete static_cast<QObject*>(control);
}

TEST_F(PluginTest, MenuCommandsAreNumberedFrom201AndRenumberedOnRemoval)
{
    Fake& first = fake("第一");
    Fake& second = fake("第二");
    ASSERT_EQ(add(first.unk(), TW_KIND_MENU), TW_OK);
    ASSERT_EQ(add(second.unk(), TW_KIND_MENU), TW_OK);
    // The handle is fetched once and used to the end, since additions and removals change the
    // items of this menu and do not replace it.
    const HMENU menu = pluginGlobals().gPluginMenuPopup->hwnd();
    EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("201:第一"), QStringLiteral("202:第二")}));
    // The plug-in itself is told its id through SetMenuItem: 201 for the first position, 202 for
    // the second.
    EXPECT_EQ(first.menuId, 201);
    EXPECT_EQ(second.menuId, 202);
    // Icon-less commands are drawn with picture 0 of the "plugin" list.
    auto item = uikitGlobals().gODMenus->FindItem(menu, 202);
    ASSERT_TRUE(item);

    ASSERT_EQ(remove(first.unk(), TW_KIND_MENU), TW_OK);
    EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("201:第二")}));
    // An id is turned into a position at the time of the click. After the removal 201 means the
    // second plug-in, which had 202 before.
    pluginGlobals().gPluginMenus->OnClick(201);
    EXPECT_EQ(second.clicks, 1);
    EXPECT_EQ(first.clicks, 0);
    pluginGlobals().gPluginMenus->OnClick(202); // nothing there
    EXPECT_EQ(second.clicks, 1);

    ASSERT_EQ(remove(second.unk(), TW_KIND_MENU), TW_OK);
    // An empty registry leaves a placeholder with id 0 in the menu, and the next addition takes it
    // out again.
    EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("0:(空)")}));
    ASSERT_EQ(add(first.unk(), TW_KIND_MENU), TW_OK);
    EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("201:第一")}));

    // While the window is closing a removal leaves the menu as it is.
    mainGlobals().gIsExiting = true;
    remove(first.unk(), TW_KIND_MENU);
    EXPECT_EQ(menuTexts(menu), (QStringList{QStringLiteral("201:第一")}));
}

TEST_F(PluginTest, ACaptionThatFailsGoesBackToThePlugin)
{
    Fake& f = fake("x");
    f.failCaption = true;
    // The plug-in's own failure comes back as the result of AddPlugin, and the object is not kept
    // in the registry.
    EXPECT_TRUE(TWFailed(add(f.unk(), TW_KIND_MENU)));
    EXPECT_EQ(pluginGlobals().gPluginMenus->Count(), 0);
}

TEST_F(PluginTest, CommandsByPosition)
{
    cPlugins_Command& commands = *pluginGlobals().gPluginCommands;
    // The junk entry shows that GetTitles replaces the list it is given. Even with no commands the
    // list has an empty entry 0, so that titles[i] belongs to position i. The returned count
    // leaves that entry out.
    QStringList titles{QStringLiteral("junk")};
    EXPECT_EQ(commands.GetTitles(titles), 0);
    EXPECT_EQ(titles, QStringList{QString()});

    Fake& a = fake("甲");
    Fake& b = fake("乙");
    add(a.unk(), TW_KIND_COMMAND);
    add(b.unk(), TW_KIND_COMMAND);
    // With two commands the valid positions are 1 and 2. Both neighbours of that range answer
    // false without calling a plug-in.
    EXPECT_FALSE(commands.Run(0));
    EXPECT_FALSE(commands.Run(3));
    EXPECT_EQ(a.runs + b.runs, 0);
    EXPECT_TRUE(commands.Run(2));
    EXPECT_EQ(b.runs, 1);
    EXPECT_EQ(commands.GetTitles(titles), 2);
    EXPECT_EQ(titles, (QStringList{QString(), QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_EQ(commands.GetTitle(3), QString());

    // A command that throws answers false and leaves a line in the log.
    b.throwOnRun = true;
    // The exception stops in the registry: the caller sees the same false as for a position that
    // does not exist, and the log tells them apart.
    EXPECT_FALSE(commands.Run(2));
    EXPECT_TRUE(log().contains(QStringLiteral("Plugin Run: boom")));

    // Positions move down after a removal.
    remove(a.unk(), TW_KIND_COMMAND);
    // A stored position is thus no lasting name for a command: 乙 was at 2 and is now at 1.
    EXPECT_EQ(commands.GetTitle(1), QStringLiteral("乙"));
    // The registry lets go of the last fake before the fake goes.
    remove(b.unk(), TW_KIND_COMMAND);
}

// A gesture's plug-in command names the command plug-in by its position.
TEST_F(PluginTest, GestureCommandsRunPluginCommandsByPosition)
{
    Fake& a = fake("甲");
    Fake& b = fake("乙");
    add(a.unk(), TW_KIND_COMMAND);
    add(b.unk(), TW_KIND_COMMAND);
    cCallByName command;
    command.SetCommandType(cCallByName::kPlugin);
    command.SetCmdIdx_plugincmd(2);
    EXPECT_EQ(command.EventText(), QStringLiteral("插件:乙"));
    EXPECT_EQ(command.GetCommandInfoString(QStringLiteral(",")), QStringLiteral("1,2"));
    command.Execute();
    EXPECT_EQ(a.runs, 0);
    EXPECT_EQ(b.runs, 1);
    // Position 0 means that no command is chosen. Execute then runs nothing, so the sum of the
    // runs stays at 1.
    command.SetCmdIdx_plugincmd(0);
    EXPECT_EQ(command.EventText(), QStringLiteral("(无)"));
    command.Execute();
    EXPECT_EQ(a.runs + b.runs, 1);
    remove(a.unk(), TW_KIND_COMMAND);
    remove(b.unk(), TW_KIND_COMMAND);
}

TEST_F(PluginTest, SideBandsAreListedShownAndResized)
{
    Fake& one = fake("一");
    Fake& two = fake("二");
    add(one.unk(), TW_KIND_SIDEBAND);
    add(two.unk(), TW_KIND_SIDEBAND);
    cPlugins_Sideband& bands = *pluginGlobals().gPluginSidebands;
    const HMENU sidebar = uikitGlobals().gSidebarMenu->hwnd();
    EXPECT_EQ(menuTexts(sidebar), (QStringList{QStringLiteral("201:一"), QStringLiteral("202:二")}));
    // ShowBand takes the menu id, not the position: 202 is the second band.
    bands.ShowBand(202, true);
    EXPECT_EQ(two.shows, std::vector<TWBool>{TW_TRUE});
    // The size goes to both bands, including the first, which has not been shown yet.
    bands.Resize(0, 0, 180, 400);
    EXPECT_EQ(one.lastSize, (std::pair<int, int>{180, 400}));
    EXPECT_EQ(two.lastSize, (std::pair<int, int>{180, 400}));
    // A failing band ends the hiding pass and goes back to the caller.
    one.failShow = true;
    EXPECT_THROW(bands.HideBands(), AppError);
    // The single entry is from ShowBand above. The first band failed before the pass came to the
    // second, so the second was not told to hide.
    EXPECT_EQ(two.shows.size(), 1u);
    // After a removal the item of a band that is gone does nothing.
    remove(one.unk(), TW_KIND_SIDEBAND);
    EXPECT_EQ(menuTexts(sidebar), (QStringList{QStringLiteral("201:二")}));
    // The bands were renumbered, so 201 now reaches the second band, which gets the false.
    bands.ShowBand(201, false);
    EXPECT_EQ(two.shows.back(), TW_FALSE);
    // The registry lets go of the last fake before the fake goes.
    remove(two.unk(), TW_KIND_SIDEBAND);
}

TEST(ToolbandRow, AToolBandNeverJoinsARowOfTheBrowsersOwnBands)
{
    // Bits of a slot's style: brk starts a new row at that band, and hidden keeps the band in its
    // row without showing it.
    constexpr int brk = 0x1, hidden = 0x8;
    struct Case {
        const char* name;
        // Each slot is a band's id and style. The browser's own bands have id 0 and plug-in bands
        // count from 201. The last row runs from the last slot with brk to the end. With {0, brk},
        // {201, 0} it holds an own band, so a new tool band begins a row. With {0, brk}, {201,
        // brk} it holds only 201, and the new band may join.
        QList<RebarBandSlot> bands;
        bool beginsRow;
    } cases[] = {
        {"empty rebar", {}, false},
        // The built-in layout: the tab area alone in the last row.
        {"tab area last", {{0, 0}, {0, 0}, {0, brk}, {0, brk}, {0, 0}, {0, brk}}, true},
        {"hidden tab area last", {{0, 0}, {0, brk | hidden}}, true},
        {"search bar and tab area share the last row", {{0, brk}, {0, 0}}, true},
        {"a plug-in's band beside the tab area", {{0, brk}, {201, 0}}, true},
        {"a plug-in's row of its own", {{0, brk}, {201, brk}}, false},
        {"two plug-ins' bands in the last row", {{0, brk}, {201, brk}, {202, 0}}, false},
        {"a plug-in's band first of all", {{201, 0}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolbandBeginsRow(c.bands), c.beginsRow) << c.name;
}

TEST_F(PluginTest, ToolBandsNeedTheMainWindowsRebar)
{
    // The fixture does not create this menu. It is made here so that the check for no added item
    // has a menu to look at.
    uikitGlobals().gToolbarsMenu = std::make_unique<cPopMenu>();
    uikitGlobals().gToolbarsMenu->Create(0);
    // No main window: the sample's band registers nothing and adds no item.
    cPlugin p;
    p.ReadData(describe(QStringLiteral("Tool"), QStringLiteral("sample_toolband.so"), kClassId));
    p.LoadPluginDLL();
    // A tool band that cannot be placed does not fail the load: the plug-in stays loaded and
    // connected.
    ASSERT_TRUE(p.IsLoaded());
    EXPECT_TRUE(sampleLog(QStringLiteral("sample_toolband.so")).contains(QStringLiteral("AddPlugin=0;")));
    EXPECT_EQ(pluginGlobals().gPluginToolbands->Count(), 0);
    EXPECT_EQ(GetMenuItemCount(uikitGlobals().gToolbarsMenu->hwnd()), 0);
}

// A plug-in that crashes the process in a call after it loaded (a child
// process here, ended by the fault): the next start reads which plug-in and
// which call, disables it in the list and names it with its file.
TEST_F(PluginTest, APlugInThatCrashesInACallIsKnownAtTheNextStart)
{
    const QString description = describe(QStringLiteral("崩溃示例"), QStringLiteral("crash_in_call.so"), kClassId);
    // The list has to hold the stored form, since the record left by the crash is matched to its
    // entry by that path.
    const QString stored = PluginStoredPath(description, appGlobals().gAppPath);
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[Plugin]\nCount= 1\nFileName_1=%1\nEnabled_1=1\n").arg(stored));
    // The crash has to happen in another process. The child inherits the globals, so it leaves its
    // record in the folder that this process reads afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child alone and before the library loads, so the parent's environment stays
        // as it was.
        qputenv("SAMPLE_PLUGIN_CRASH_IN", "ActiveWindow");
        cPlugin p;
        p.ReadData(stored);
        p.LoadPluginDLL();
        // The codes 3 and 4 tell a failed load from a call that returned. _exit ends the child
        // without running the test program's exit handlers a second time.
        if (!p.IsLoaded())
            _exit(3);
        p.ActiveWindow(nullptr, nullptr);
        _exit(4); // not reached: the plug-in crashed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only death by a signal counts as the crash. If the child ended by itself, the message shows
    // its exit code.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);

    // Stands for the next start: it reads the record the dead child left on disk and changes the
    // stored list.
    const QList<pluginguard::Disabled> disabled = pluginguard::DisableFailedPlugins();
    ASSERT_EQ(disabled.size(), 1);
    EXPECT_EQ(disabled.at(0).storedPath, stored);
    EXPECT_EQ(disabled.at(0).why, pluginguard::Why::EndedInCall);
    EXPECT_EQ(disabled.at(0).call, QStringLiteral("Plugin ActiveWindow"));
    const QString message = pluginguard::DisabledMessage(disabled);
    // The message names the plug-in and the resolved path of its description with native
    // separators, not the stored form with the mark.
    EXPECT_TRUE(message.contains(QStringLiteral("“崩溃示例”（%1）：上次它处理页面切换时浏览器异常结束")
                                     .arg(QDir::toNativeSeparators(description))))
        << message.toStdString();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    // Read from the file itself: the entry written above with Enabled_1=1 is now 0, so a later
    // start does not load the plug-in.
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Plugin"), QStringLiteral("Enabled_1"), QString()), QStringLiteral("0"));
    // The record is gone with the start that read it.
    EXPECT_TRUE(QDir(runstate::Folder()).entryList({QStringLiteral("calls-*")}, QDir::Files).isEmpty());
}

} // namespace
