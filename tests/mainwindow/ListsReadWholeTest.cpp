// The lists the start reads are written back only when this run read them
// whole (or the user changed them): a load that did not run, or a settings
// file that could not be read when it ran, leaves the stored list as it is,
// with one line in Error.Log; a list read whole is written back whole.
#include "app/mSettingIO.h"
#include "input/DragGlobals.h"
#include "input/cMouseEvent.h"
#include "input/plugin/PluginGlobals.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mSearchBox.h"
#include "mainwindow/mTypedUrls.h"
#include "app/mReg.h"
#include "platform/registry.h"
#include "support/SettingsFixture.h"

#include <functional>

namespace {

enum class LoadEnd {
    NotRun,     // a road that skips the load
    Unreadable, // tarnwick.ini could not be read when the load ran
    Whole,
};

const char* text(LoadEnd end)
{
    switch (end) {
    case LoadEnd::NotRun: return "not run";
    case LoadEnd::Unreadable: return "file unreadable";
    case LoadEnd::Whole: return "whole";
    }
    return "";
}

class ListsReadWhole : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(path(QStringLiteral("registry"))));
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    }
    void TearDown() override
    {
        fresh();
        SettingsFixture::TearDown();
    }
    // Each case starts as a run does: nothing read yet.
    void fresh()
    {
        resetGestureObjects();
        resetDragGlobals();
        resetPluginGlobals();
        resetMainGlobals();
        appGlobals().gToolbarOrderLoaded.clear();
        appGlobals().gDragActionsLoaded = false;
        // Nor has any save kept a list yet: its one line comes anew.
        appGlobals().gKeptNow.clear();
        appGlobals().gKeptSaveLog = AppGlobals().gKeptSaveLog;
    }
    int logLines() const { return int(readBytes(QStringLiteral("Error.Log")).count('\n')); }
    QString logText() const { return codepage::fromAnsi(readBytes(QStringLiteral("Error.Log"))); }

    // Runs the load with tarnwick.ini in its place, or with a folder of that
    // name where the file cannot be read.
    void load(LoadEnd end, const std::function<void()>& run)
    {
        if (end == LoadEnd::NotRun)
            return;
        const QString ini = path(QStringLiteral("tarnwick.ini"));
        if (end == LoadEnd::Unreadable) {
            ASSERT_TRUE(QFile::rename(ini, ini + QStringLiteral(".kept")));
            ASSERT_TRUE(QDir().mkdir(ini));
        }
        run();
        if (end == LoadEnd::Unreadable) {
            ASSERT_TRUE(QDir().rmdir(ini));
            ASSERT_TRUE(QFile::rename(ini + QStringLiteral(".kept"), ini));
        }
    }
};

} // namespace

TEST_F(ListsReadWhole, AListIsSavedOnlyWhenThisRunReadItWhole)
{
    struct List {
        const char* name;
        const char* stored; // its section in tarnwick.ini
        const char* probe;  // a line that only the list's own save writes
        std::function<void()> setUp;
        std::function<void()> load;
        std::function<SaveResult()> save;
    };
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    QList<int32_t> order;
    const List lists[] = {
        {"gestures", "[MouseHand]\nMouseHandCount=2\nmh1=130,0,1\nmh2=410,0,5\n", "mh2=410,0,5", [] {},
         [&] { gMouseEvent().Load(ini); }, [&] { return gMouseEvent().Save(ini); }},
        {"search addresses", "[Search Url]\nFirstLoad=0\nCount=1\nTitle1=S\nURL1=http://s/?q=%s\n",
         "URL1=http://s/?q=%s", [] {}, LoadSearchUrlList, SaveSearchUrlList},
        {"drag actions", "[DragDropEvent]\nDDLink0=3,0\n", "DDLink0=3,0", CreateDragActionObjects, LoadDragDropEvents,
         SaveDragDropEvents},
        {"tool buttons' order", "[ToolbarButton]\nMainTbrButton=9,8,7,6,5,4,3,2,1,0\n",
         "MainTbrButton=9,8,7,6,5,4,3,2,1,0", [&] { order.clear(); },
         [&] { LoadToolbarButtons(QStringLiteral("main"), order); },
         [&] {
             QStringList forms;
             for (int32_t place : order)
                 forms << QString::number(place);
             while (forms.size() < ToolbarButtonCount(QStringLiteral("main")))
                 forms << QString::number(forms.size());
             return SaveToolbarButtons(QStringLiteral("main"), forms);
         }},
        {"plug-ins", "[Plugin]\nCount= 1\nFileName_1=%app%plugin/absent.ini\nEnabled_1=0\n",
         "FileName_1=%app%plugin/absent.ini", CreatePluginObjects, LoadPluginListOnce,
         [] { return settingsServices().savePluginList(); }},
    };
    const QString other = QStringLiteral("[Other]\nk=v\n");
    for (const List& list : lists) {
        for (LoadEnd end : {LoadEnd::NotRun, LoadEnd::Unreadable, LoadEnd::Whole}) {
            SCOPED_TRACE(std::string(list.name) + ", load " + text(end));
            fresh();
            list.setUp();
            writeIni(QStringLiteral("tarnwick.ini"), QString::fromLatin1(list.stored));
            load(end, list.load);
            // What the save writes shows against a file without the list.
            writeIni(QStringLiteral("tarnwick.ini"), other);
            const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
            const int lines = logLines();
            const SaveResult saved = list.save();
            EXPECT_TRUE(saved.ok) << saved.reason.toStdString();
            if (end == LoadEnd::Whole) {
                EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QLatin1String(list.probe)))
                    << readIni(QStringLiteral("tarnwick.ini")).toStdString();
            } else {
                EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
                EXPECT_EQ(logLines(), lines + 1) << logText().toStdString();
                EXPECT_TRUE(logText().contains(QStringLiteral("not read whole"))) << logText().toStdString();
            }
        }
    }
}

// The user's changes are saved whatever the start could read.
TEST_F(ListsReadWhole, TheUsersChangesAreSavedWithoutALoad)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[Other]\nk=v\n"));
    gMouseEvent().AddHand();
    gMouseEvent().MarkEdited();
    EXPECT_TRUE(gMouseEvent().Save(path(QStringLiteral("tarnwick.ini"))).ok);
    MarkToolbarOrderLoaded(QStringLiteral("small"));
    EXPECT_TRUE(SaveToolbarButtons(QStringLiteral("small"), {"7", "6", "5", "4", "3", "2", "1", "0"}).ok);
    const QString saved = readIni(QStringLiteral("tarnwick.ini"));
    EXPECT_TRUE(saved.contains(QStringLiteral("MouseHandCount= 1"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("SmallTbrButton=7,6,5,4,3,2,1,0"))) << saved.toStdString();
}

// The typed addresses live in the registry: one not read in this run stays.
TEST_F(ListsReadWhole, TypedAddressesAreSavedOnlyWhenReadWhole)
{
    for (LoadEnd end : {LoadEnd::NotRun, LoadEnd::Whole}) {
        SCOPED_TRACE(text(end));
        fresh();
        SaveTypedUrls({QStringLiteral("a.cn"), QStringLiteral("b.cn")});
        if (end == LoadEnd::Whole)
            LoadAddressHistory();
        // What the save writes shows against a key without the list.
        SaveTypedUrls({});
        const int lines = logLines();
        SaveAddressHistory();
        if (end == LoadEnd::Whole) {
            EXPECT_EQ(ReadTypedUrls(), QStringList({QStringLiteral("a.cn"), QStringLiteral("b.cn")}));
        } else {
            EXPECT_EQ(ReadTypedUrls(), QStringList());
            EXPECT_EQ(logLines(), lines + 1);
        }
    }
}
