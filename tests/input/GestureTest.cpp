// Mouse gestures without a window: the bindable commands, the gesture
// table and its stored form, and the mouse state machine fed with
// sequences of mouse messages.
#include "app/mMainSettings.h"
#include "input/cCallByName.h"
#include "input/cMouseEvent.h"
#include "input/mGetMessage.h"
#include "input/mGlobalInputHook.h"
#include "mainstate/MainGlobals.h"
#include "platform/AppError.h"
#include "support/QStringPrinter.h"
#include "support/SettingsFixture.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace hook;

namespace {

// Gives each test reset gesture globals, an error log in a file the test can read back, and a
// built-in runner that only notes the numbers it is asked to run. No real page command is needed,
// so a test checks what would have run by comparing the list.
class Gestures : public SettingsFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs before the gesture resets, and TearDown goes the other way round,
        // so the gesture state is handled while the base fixture is still in place.
        SettingsFixture::SetUp();
        resetGestureObjects();
        resetGestureState();
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
        // The lambda holds a pointer to this fixture, so the runner may not outlive the test;
        // TearDown replaces it with an empty one.
        cCallByName::SetBuiltinRunner([this](int32_t n) { ran << n; });
    }
    void TearDown() override
    {
        // Dropped before anything else, because the runner set by a test points into the fixture
        // or the test body, and both are gone afterwards.
        cCallByName::SetBuiltinRunner({});
        resetGestureObjects();
        resetGestureState();
        SettingsFixture::TearDown();
    }
    QString log() const { return readIni(QStringLiteral("Error.Log")); }
    // Built-in numbers in the order they ran. The list grows over a whole test, so loops over
    // cases clear it before each case.
    QList<int32_t> ran;
};

// Builds a command with one number set. Type 0 puts the number in the built-in slot; any other
// type, even one that is no plug-in, puts it in the plug-in slot. So command(0, 5) stores as "0,5"
// and command(1, 3) as "1,3".
std::shared_ptr<cCallByName> command(int32_t type, int32_t number)
{
    auto c = std::make_shared<cCallByName>();
    c->SetCommandType(type);
    if (type == 0)
        c->SetCmdIdx_mnucmd(number);
    else
        c->SetCmdIdx_plugincmd(number);
    return c;
}

// ---- Bindable commands ----------------------------------------------------------

TEST_F(Gestures, CommandTextsAndStoredForms)
{
    // Both numbers are given in each row, so a row shows which of them the type selects and that
    // the other one does not leak into the text or the stored form.
    struct Case {
        int32_t type, builtin, plugin;
        const char16_t* text;
        const char* stored;
    };
    const Case cases[] = {
        {-1, 0, 0, u"", ""},                  // a new object is none
        {-1, 3, 2, u"", ""},                  // none keeps its numbers out of the texts
        {7, 1, 0, u"", ""},                   // another type behaves like none
        {0, 0, 0, u"(无)", "0,0"},
        {0, 1, 0, u"后退", "0,1"},
        {0, 5, 0, u"关闭页面(当前页)", "0,5"},
        {0, 14, 0, u"撤销(打开最近关闭)", "0,14"},
        {0, 15, 0, u"(无)", "0,15"},
        {0, -2, 0, u"(无)", "0,-2"},
        {1, 0, 0, u"(无)", "1,0"},            // plug-in command 0
        {1, 0, 3, u"插件:", "1,3"},           // no command plug-ins loaded: no title
    };
    // Traced for {1, 0, 3}: type 1 picks the plug-in number, giving "1,3", and the built-in 0 is
    // not seen. For {-1, 3, 2} neither number is picked and both strings are empty.
    for (const Case& c : cases) {
        cCallByName cmd;
        cmd.SetCommandType(c.type);
        cmd.SetCmdIdx_mnucmd(c.builtin);
        cmd.SetCmdIdx_plugincmd(c.plugin);
        EXPECT_EQ(cmd.EventText(), QString::fromUtf16(c.text)) << c.type << "/" << c.builtin << "/" << c.plugin;
        EXPECT_EQ(cmd.GetCommandInfoString(QStringLiteral(",")), QLatin1String(c.stored));
    }
    // The count leaves out number 0, the entry for no command. That is why the list below has 15
    // texts and the loop runs up to and including 14.
    EXPECT_EQ(cCallByName::SubCount(), 14);
    const char16_t* texts[] = {u"(无)",         u"后退",         u"前进",     u"前一页面",
                               u"后一页面",     u"关闭页面(当前页)", u"刷新", u"隐藏漂浮物",
                               u"隐藏Object",   u"清除右键限制", u"关闭所有页面", u"关闭页面(被选择的)",
                               u"向下翻页",     u"向上翻页",     u"撤销(打开最近关闭)"};
    for (int i = 0; i <= 14; ++i)
        EXPECT_EQ(cCallByName::GetEventText(i), QString::fromUtf16(texts[i])) << i;
    // Numbers just outside 0 to 14 get the text of 0 instead of an empty string.
    EXPECT_EQ(cCallByName::GetEventText(-1), QStringLiteral("(无)"));
    EXPECT_EQ(cCallByName::GetEventText(15), QStringLiteral("(无)"));
    // A new object has no type, so not even the separator is written.
    EXPECT_EQ(cCallByName().GetCommandInfoString(QStringLiteral(";")), QString());
    EXPECT_EQ(command(0, 1)->GetCommandInfoString(QStringLiteral("|")), QStringLiteral("0|1"));
}

TEST_F(Gestures, ExecuteRunsOnlyBuiltinNumbersOneToFourteen)
{
    struct Case {
        int32_t type, number;
        QList<int32_t> runs;
    };
    // Both edges of the range are tried from inside and outside: 1 and 14 run, 0 and 15 do not.
    // The rows of type -1 and 3 run nothing, although their numbers lie in the range.
    const Case cases[] = {
        {-1, 1, {}}, {0, 0, {}}, {0, 15, {}}, {0, -1, {}}, {0, 1, {1}}, {0, 14, {14}}, {3, 5, {}},
    };
    for (const Case& c : cases) {
        // Without this the runs of earlier rows would still be in the list and the comparison
        // would fail from the second running row on.
        ran.clear();
        command(c.type, c.number)->Execute();
        EXPECT_EQ(ran, c.runs) << c.type << "," << c.number;
    }
    // The one-by-one operations run their own numbers.
    ran.clear();
    // This object has no type, so Execute would do nothing with it. The named operations below do
    // not look at the type or the stored number.
    cCallByName c;
    c.goback();
    c.nexttab();
    c.closetab();
    c.ScrollUp();
    EXPECT_EQ(ran, (QList<int32_t>{1, 4, 5, 13}));
}

TEST_F(Gestures, AFailingCommandIsLoggedAndExecuteReturns)
{
    // Takes the place of the recording runner for the rest of this test. The exception has to be
    // caught inside Execute; if it got out, the test would end here and the log would not be
    // checked.
    cCallByName::SetBuiltinRunner([](int32_t) { throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("页面已关闭")); });
    command(0, 3)->Execute();
    // The log ends its line with a line break, which would otherwise count as a second, empty
    // part.
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("页面已关闭\tExecute"))) << lines[0].toStdString();
    // A plug-in command with no registry fails the same way.
    command(1, 1)->Execute();
    // The log is added to, so the total is the line from the built-in command plus the one from
    // the plug-in command.
    EXPECT_EQ(log().count(QStringLiteral("\tExecute")), 2);
}

// ---- The gesture table ----------------------------------------------------------

QString entries(const cMouseEvent& t)
{
    // Puts the whole table into one string, so a test can compare all entries at once. An entry
    // "130,0,1" becomes "鼠标手势: →←=0,1|后退": description, stored form, then command text. An empty
    // table gives an empty string.
    QStringList out;
    // Entries are numbered from 1, and the count is itself a valid index.
    for (int i = 1; i <= t.GetHandCount(); ++i) {
        QString d, arrows, text;
        // The number and the arrows are taken only because the call fills them; neither goes into
        // the result, as the description already shows the arrows.
        int32_t n = -9;
        t.GetInfo_ByIndex(i, d, arrows, n, text);
        const auto c = t.GetCallObject_ByIndex(i);
        out << QStringLiteral("%1=%2|%3").arg(d, c->GetCommandInfoString(QStringLiteral(",")), text);
    }
    return out.join(QLatin1Char(';'));
}

// Every stored entry loads, as it stands where it cannot run (logged once);
// a missing entry is no gesture with built-in command 0.
TEST_F(Gestures, LoadReadsEveryEntryAndLogsThoseThatCannotRun)
{
    // The section text is what follows the "[MouseHand]" line. The flag for keeping the stored
    // section is set only in the row whose count cannot be read; counts of 0 or below are readable
    // and simply give an empty table.
    struct Case {
        const char* section;
        const char16_t* want;
        int logLines;
        bool keepsStored = false;
    };
    // The first field is read by position. "12" is too short and gives no strokes at all, while
    // "1234" uses its first three digits, right, up, left, and drops the 4. Fields after the
    // command number are ignored, as the trailing 9 shows. In the last row "150" shows one arrow,
    // since 5 is no direction, and type 9 has neither stored form nor text.
    const Case cases[] = {
        {"", u"", 0},
        {"MouseHandCount=0\nmh1=130,0,1\n", u"", 0},
        {"MouseHandCount=-3\n", u"", 0},
        {"MouseHandCount=abc\nmh1=130,0,1\n", u"", 1, true},
        {"MouseHandCount= 2\nmh1=130,0,1\nmh2=410,0,5\n", u"鼠标手势: →←=0,1|后退;鼠标手势: ↓→=0,5|关闭页面(当前页)", 0},
        // Count rounded: 1.6 is 2.
        {"MouseHandCount=1.6\nmh1=100,0,2\nmh2=300,0,1\n", u"鼠标手势: →=0,2|前进;鼠标手势: ←=0,1|后退", 0},
        // A gesture without command; the first field too short or too long.
        {"MouseHandCount=3\nmh1=130,\nmh2=12,0,6\nmh3=1234,1,2,9\n",
         u"鼠标手势: →←=0,0|(无);鼠标手势: =0,6|刷新;鼠标手势: →↑←=1,2|插件:", 0},
        // A letter reads as no stroke.
        {"MouseHandCount=1\nmh1=1x3,0,1\n", u"鼠标手势: →←=0,1|后退", 0},
        // A count larger than the entries: the missing ones are "000" with
        // command 0, and the entries after a gap are read.
        {"MouseHandCount=4\nmh1=130,0,1\nmh3=100,0,2\n",
         u"鼠标手势: →←=0,1|后退;鼠标手势: =0,0|(无);鼠标手势: →=0,2|前进;鼠标手势: =0,0|(无)", 0},
        // Directions and commands that cannot run load as they stand.
        {"MouseHandCount=5\nmh1=150,0,1\nmh2=400,9,1\nmh3=200,0,15\nmh4=300,0,x\nmh5=200,0,13\n",
         u"鼠标手势: →=0,1|后退;鼠标手势: ↓=|;鼠标手势: ↑=0,15|(无);鼠标手势: ←=0,0|(无);鼠标手势: ↑=0,13|向上翻页", 3},
    };
    for (const Case& c : cases) {
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseHand]\n") + QString::fromUtf8(c.section));
        // The log is added to across loads, so it is removed to make the line count belong to this
        // row alone.
        QFile::remove(path(QStringLiteral("Error.Log")));
        cMouseEvent t;
        t.Load(path(QStringLiteral("tarnwick.ini")));
        EXPECT_EQ(entries(t), QString::fromUtf16(c.want)) << c.section;
        EXPECT_EQ(log().count(QLatin1Char('\n')), c.logLines) << c.section << log().toStdString();
        EXPECT_EQ(t.KeepsStored(), c.keepsStored) << c.section;
    }
}

TEST_F(Gestures, SavedTableComesBackByteForByte)
{
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    // The old key inside the section shows whether a save replaces the whole section or merely
    // adds to it.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nver=1\n\n[MouseHand]\nold=1\n"));
    cMouseEvent t;
    t.AddHand();
    t.ChangeHand_ByIndex(1, {1, 3, 0});
    *t.GetCallObject_ByIndex(1) = *command(0, 1);
    t.AddHand();
    t.ChangeHand_ByIndex(2, {4, 1, 0});
    *t.GetCallObject_ByIndex(2) = *command(1, 3);
    t.AddHand(); // no directions and no command
    // Done after the last change, as an editor would; the later saves of the loaded table go
    // without it because that table's count was readable.
    t.MarkEdited();
    ASSERT_TRUE(t.Save(ini).ok);
    const QString text = readIni(QStringLiteral("tarnwick.ini"));
    // The count is written with a space after the equals sign, the entries without one. The third
    // entry has neither strokes nor command and is written as a bare comma.
    EXPECT_TRUE(text.contains(QStringLiteral("[MouseHand]\nMouseHandCount= 3\nmh1=130,0,1\nmh2=410,1,3\nmh3=,\n")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("old=1")));

    const QByteArray first = readBytes(QStringLiteral("tarnwick.ini"));
    cMouseEvent back;
    // Loaded into a second object, so nothing can be left over from the table that was saved.
    back.Load(ini);
    EXPECT_EQ(entries(back), QStringLiteral("鼠标手势: →←=0,1|后退;鼠标手势: ↓→=1,3|插件:;鼠标手势: =0,0|(无)"));
    ASSERT_TRUE(back.Save(ini).ok);
    // The entry saved without anything comes back as "000" with command 0.
    const QByteArray second = readBytes(QStringLiteral("tarnwick.ini"));
    // This is the only difference the first round trip makes. Loading turns the bare comma into
    // explicit zeros, and the next save writes those.
    EXPECT_EQ(QString::fromLatin1(second), QString::fromLatin1(first).replace(QStringLiteral("mh3=,"), QStringLiteral("mh3=000,0,0")));
    // From here the form is stable: one more load and save must give the same bytes.
    back.Load(ini);
    ASSERT_TRUE(back.Save(ini).ok);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), second);
}

// A table with entries that cannot run, or with a gap, is saved like any
// other: every entry after the gap stays. Only an unreadable count keeps
// the stored section until the user edits the table.
TEST_F(Gestures, SavesKeepEveryEntryAndAnUnreadableCountKeepsTheSection)
{
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    // The count says 3 but entry 2 is missing, and entry 3 has a 9 that is no direction. Both have
    // to survive the save below.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseHand]\nMouseHandCount=3\nmh1=130,0,1\nmh3=190,0,1\n"));
    cMouseEvent t;
    t.Load(ini);
    ASSERT_EQ(t.GetHandCount(), 3);
    // The new entry goes to the end, after the gap and the odd entry, so its index is 4. It has a
    // stroke but no command, hence "200," in the file.
    t.AddHand();
    t.ChangeHand_ByIndex(4, {2, 0, 0});
    ASSERT_TRUE(t.Save(ini).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini"))
                    .contains(QStringLiteral("[MouseHand]\nMouseHandCount= 4\nmh1=130,0,1\nmh2=000,0,0\nmh3=190,0,1\nmh4=200,\n")))
        << readIni(QStringLiteral("tarnwick.ini")).toStdString();

    // The same table object is used again, so this also shows that a load empties the four entries
    // it held before.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseHand]\nMouseHandCount=x2\nmh1=130,0,1\nmh2=100,0,2\n"));
    const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
    t.Load(ini);
    EXPECT_EQ(t.GetHandCount(), 0);
    // Keeping the stored section counts as success: the result is ok although no byte of the file
    // changes.
    EXPECT_TRUE(t.Save(ini).ok);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
    t.AddHand();
    // This mark is what lets the save replace a section whose count was unreadable. Code that
    // edits the table has to set it, or the user's change would not be stored.
    t.MarkEdited();
    EXPECT_TRUE(t.Save(ini).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("[MouseHand]\nMouseHandCount= 1\nmh1=,\n")));
}

TEST_F(Gestures, EditingRefusesDuplicatesAndLooksUpTheFirstKey)
{
    // On an empty table, removing entry 1 and changing entry 0 are refused with false, and a
    // lookup gives null. Callers have to check for null before they run a command.
    cMouseEvent t;
    EXPECT_FALSE(t.RemoveHand(1));
    EXPECT_FALSE(t.ChangeHand_ByIndex(0, {1, 0, 0}));
    EXPECT_EQ(t.GetCallObject_ByKey2({0, 0, 0}), nullptr);
    t.AddHand();
    t.AddHand();
    t.AddHand();
    EXPECT_EQ(t.GetDescription(1), QStringLiteral("鼠标手势: "));
    EXPECT_TRUE(t.ChangeHand_ByIndex(1, {1, 3, 0}));
    EXPECT_TRUE(t.ChangeHand_ByIndex(1, {1, 3, 0})); // its own directions again
    // A refused change leaves the entry as it was; the two lines below read entry 2 back and find
    // no strokes.
    EXPECT_FALSE(t.ChangeHand_ByIndex(2, {1, 3, 0}));
    GestureDirections d{};
    EXPECT_TRUE(t.GetHand(2, d));
    EXPECT_EQ(d, (GestureDirections{0, 0, 0}));
    EXPECT_EQ(t.GetDescription(1), QStringLiteral("鼠标手势: →←"));
    // Entries 2 and 3 both have no directions once given "000"; the second
    // refuses, so only entry 2 holds that key.
    EXPECT_TRUE(t.ChangeHand_ByIndex(2, {0, 0, 0}));
    EXPECT_FALSE(t.ChangeHand_ByIndex(3, {0, 0, 0}));
    // The pointers are compared, not the contents: a lookup has to return the entry's own command
    // object, so that editing it through either way changes the same one.
    EXPECT_EQ(t.GetCallObject_ByKey2({1, 3, 0}), t.GetCallObject_ByIndex(1));
    EXPECT_EQ(t.GetCallObject_ByKey2({0, 0, 0}), t.GetCallObject_ByIndex(2));
    EXPECT_EQ(t.GetCallObject_ByKey2({3, 1, 0}), nullptr);
    EXPECT_TRUE(t.RemoveHand(1));
    // The entries behind the removed one are kept, and the removed key can no longer be found.
    EXPECT_EQ(t.GetHandCount(), 2);
    EXPECT_EQ(t.GetCallObject_ByKey2({1, 3, 0}), nullptr);

    // Two stored entries with one key: only the first runs.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseHand]\nMouseHandCount=2\nmh1=200,0,6\nmh2=200,0,1\n"));
    // Loading accepts what editing refuses, so equal keys can be in the table. The lookup goes by
    // order, and "200" runs command 6, not 1.
    t.Load(path(QStringLiteral("tarnwick.ini")));
    t.GetCallObject_ByKey2({2, 0, 0})->Execute();
    EXPECT_EQ(ran, QList<int32_t>{6});
}

TEST_F(Gestures, RockersLoadAndSaveThroughTheSettings)
{
    // The gesture settings are connected before the first load, so that loading and saving the
    // settings below reaches the rockers and the table.
    ConnectGestureSettings();
    writeIni(QStringLiteral("tarnwick.ini"),
             QStringLiteral("[MouseEvent]\nEvent_LeftRight=4\nEvent_RightLeft= 3\n"));
    LoadSettingsFromIni();
    EXPECT_EQ(gEventLeftRight().GetCommandType(), 0);
    EXPECT_EQ(gEventLeftRight().EventText(), QStringLiteral("后一页面"));
    EXPECT_EQ(gEventRightLeft().EventText(), QStringLiteral("前一页面"));
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    QString text = readIni(QStringLiteral("tarnwick.ini"));
    // A value written by the save has a space after the equals sign, while the file above had none
    // for this key. The checks below use that: "=99" without the space means the stored line was
    // left alone.
    EXPECT_TRUE(text.contains(QStringLiteral("Event_LeftRight= 4\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Event_RightLeft= 3\n")));

    // A number no command has: logged, the rocker does nothing, and the
    // stored key stays until the user picks a command.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseEvent]\nEvent_LeftRight=99\nEvent_RightLeft=2\n"));
    LoadSettingsFromIni();
    EXPECT_EQ(gEventLeftRight().EventText(), QStringLiteral("(无)"));
    EXPECT_TRUE(log().contains(QStringLiteral("Event_LeftRight: unknown command 99")));
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    text = readIni(QStringLiteral("tarnwick.ini"));
    EXPECT_TRUE(text.contains(QStringLiteral("Event_LeftRight=99\n"))) << text.toStdString();
    // The key that could be read is written anew in the same save, so holding back one rocker does
    // not hold back the other.
    EXPECT_TRUE(text.contains(QStringLiteral("Event_RightLeft= 2\n")));
    // A stored plug-in form is no built-in command 1.
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseEvent]\nEvent_LeftRight=1,3\nEvent_RightLeft=2\n"));
    LoadSettingsFromIni();
    EXPECT_EQ(gEventLeftRight().EventText(), QStringLiteral("(无)"));
    EXPECT_TRUE(log().contains(QStringLiteral("Event_LeftRight: unknown command 1,3")));
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("Event_LeftRight=1,3\n")));
    // Here true selects the left-right rocker. Choosing a command ends the keeping of the stored
    // text, and the next save writes 10 over "1,3".
    RockerChosen(true, 10);
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("Event_LeftRight= 10\n")));

    // The gesture table goes through the same save.
    gMouseEvent().AddHand();
    gMouseEvent().ChangeHand_ByIndex(1, {3, 0, 0});
    gMouseEvent().MarkEdited();
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("[MouseHand]\nMouseHandCount= 1\nmh1=300,\n")));
}

// ---- The state machine ----------------------------------------------------------

TEST(GestureSteps, DirectionsOfSteps)
{
    // The vertical part counts upwards, against the screen: 6 is up (2) and -6 is down (4). A step
    // of length 5, such as (3,4), is still too short, while (4,-4), about 5.7, is enough.
    struct Case {
        int dx, dy, dir;
    };
    // The diagonals fix how ties are settled: (6,6) and (6,-6) are right, (-6,6) is up and (-6,-6)
    // is left. Otherwise the larger part decides, so (5,9) is up.
    const Case cases[] = {
        {0, 0, -1}, {5, 0, -1}, {3, 4, -1}, {4, -4, 1}, {6, 0, 1},  {0, 6, 2},  {-6, 0, 3}, {0, -6, 4},
        {6, 6, 1},  {6, -6, 1}, {-6, 6, 2}, {-6, -6, 3}, {5, 9, 2}, {-9, -5, 3}, {2, -9, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepDirection(c.dx, c.dy), c.dir) << c.dx << "," << c.dy;
    EXPECT_EQ(GestureDirectionText(1) + GestureDirectionText(2) + GestureDirectionText(3) + GestureDirectionText(4),
              QStringLiteral("右上左下"));
    EXPECT_EQ(GestureDirectionText(0), QString());
    EXPECT_EQ(GestureDirectionText(5), QString());
}

// One message of a sequence: number, point (client and screen alike),
// buttons and keys held as it is handled (L, R, M, C for Ctrl) and the
// window it goes to (p the page, o another page's window).
struct Step {
    UINT msg;
    int x, y;
    // This is the state once the message has taken effect: a press already includes its own
    // button, and a release no longer does.
    const char* held;
    char window = 'p';
};

// Runs the state machine with made-up surroundings: keys, windows and settings come from members,
// and each effect is written to the trace as text. The functions hold a pointer to this object, so
// it must stay where it was built and not be copied.
struct Machine {
    GestureState s;
    GestureEnv env;
    QWidget page, other;
    cMouseEvent table;
    cCallByName leftRight, rightLeft;
    QStringList trace;
    QString held;
    // Set by a test to make the page look as if it were dragging something itself.
    bool selfDrag = false;
    // When set, the search for the frame under the mouse does not answer at once; the test calls
    // the kept function when it wants the answer to arrive.
    bool frameLater = false;
    std::function<void(const ScrollFrame&)> pendingFrame;

    Machine()
    {
        // Right-left goes back, down-right closes the page, no strokes refreshes and left alone
        // goes back. Each digit character becomes its number by taking away '0', so "410" turns
        // into 4, 1, 0.
        for (auto [key, cmd] : {std::pair{"130", 1}, {"410", 5}, {"000", 6}, {"300", 1}}) {
            table.AddHand();
            const int i = table.GetHandCount();
            table.ChangeHand_ByIndex(i, {uint8_t(key[0] - '0'), uint8_t(key[1] - '0'), uint8_t(key[2] - '0')});
            *table.GetCallObject_ByIndex(i) = *command(0, cmd);
        }
        leftRight.SetCommandType(0);
        leftRight.SetCmdIdx_mnucmd(4);
        rightLeft.SetCommandType(0);
        rightLeft.SetCmdIdx_mnucmd(3);
        // Buttons are looked up by their physical key, which is what lets the test with swapped
        // buttons hold L during a right-button gesture.
        env.keyDown = [this](int vk) {
            switch (vk) {
            case VK_LBUTTON: return held.contains(QLatin1Char('L'));
            case VK_RBUTTON: return held.contains(QLatin1Char('R'));
            case VK_MBUTTON: return held.contains(QLatin1Char('M'));
            case VK_CONTROL: return held.contains(QLatin1Char('C'));
            default: return false;
            }
        };
        // Both windows are of the same kind, so a release over the other one is told apart by the
        // window itself and not by its kind.
        env.classify = [this](QWidget* w) { return w == &page || w == &other ? 2 : 0; };
        // Points from x 1000 on belong to no window; the case with a press at 2000 uses this to be
        // outside the page.
        env.windowFromPoint = [this](QPoint p) { return p.x() < 1000 ? &page : nullptr; };
        env.statusText = [this](const QString& t) { trace << QStringLiteral("status:") + t; };
        env.table = [this]() -> const cMouseEvent* { return &table; };
        env.leftRight = [this] { return &leftRight; };
        env.rightLeft = [this] { return &rightLeft; };
        // The command runs at once, so its number is in the list before the step that caused it
        // returns.
        env.runAfterPending = [](std::function<void()> run) { run(); };
        env.selfDragging = [this] { return selfDrag; };
        // The click is only written down, not sent, so it does not come back through the state
        // machine. A question mark would show that it went to a window other than the page.
        env.postButton = [this](QWidget* w, UINT m, QPoint p) {
            trace << QStringLiteral("post:%1%2@%3,%4")
                         .arg(m == WM_RBUTTONDOWN ? QStringLiteral("down") : QStringLiteral("up"))
                         .arg(w == &page ? QString() : QStringLiteral("?"))
                         .arg(p.x())
                         .arg(p.y());
        };
        env.stampPageClick = [this] { trace << QStringLiteral("stamp"); };
        env.findFrame = [this](QPoint, std::function<void(const ScrollFrame&)> found) {
            if (frameLater)
                pendingFrame = found;
            else
                found(ScrollFrame{nullptr, QStringLiteral("")});
        };
        env.scrollBy = [this](const ScrollFrame&, int x, int y) { trace << QStringLiteral("scroll:%1,%2").arg(x).arg(y); };
        env.logFailure = [this](const QString& t) { trace << QStringLiteral("log:") + t; };
    }
    // The swallowed messages as "S", the others as ".".
    QString run(const QList<Step>& steps)
    {
        QString out;
        for (const Step& st : steps) {
            // Set before the message is handled, because the state machine asks for keys while it
            // works on it.
            held = QLatin1String(st.held);
            QWidget* w = st.window == 'o' ? &other : &page;
            out += ProcessMouseGesture(s, env, st.msg, w, QPoint(st.x, st.y), QPoint(st.x, st.y)) ? u'S' : u'.';
        }
        return out;
    }
};

// Adds nothing to the fixture; it only puts these tests in a group of their own.
class GestureMachine : public Gestures {};

TEST_F(GestureMachine, Sequences)
{
    const UINT MV = WM_MOUSEMOVE, LD = WM_LBUTTONDOWN, LU = WM_LBUTTONUP, RD = WM_RBUTTONDOWN, RU = WM_RBUTTONUP,
               MD = WM_MBUTTONDOWN, MU = WM_MBUTTONUP;
    // The last number is the count of given-back messages still expected afterwards: 2 after a
    // returned click, the press and the release, otherwise 0.
    struct Case {
        const char* what;
        QList<Step> steps;
        const char* swallowed;
        QStringList trace;
        QList<int32_t> runs;
        int replay = 0;
    };
    // A drag of 3 pixels is a click. One of 4 counts as movement but is too short for a stroke, so
    // it looks up "000" and runs 6. Status text appears only when the direction changes. Scrolling
    // uses a rate of 2: 10 pixels give 20, and with Ctrl it doubles, so 3 pixels give 12. A fourth
    // stroke does not fit a three-digit key and makes the gesture invalid.
    const QList<Case> cases = {
        {"a right click without movement is given back", {{RD, 50, 60, "R"}, {RU, 50, 60, ""}}, "SS",
         {"post:down@50,60", "post:up@50,60"}, {}, 2},
        {"right then left runs back", {{RD, 100, 100, "R"}, {MV, 110, 100, "R"}, {MV, 100, 100, "R"}, {RU, 100, 100, ""}},
         "SSSS", {"status:鼠标手势: 右", "status:鼠标手势: 右左 => 后退", "status:"}, {1}},
        {"down then right closes the page",
         {{RD, 100, 100, "R"}, {MV, 100, 108, "R"}, {MV, 100, 130, "R"}, {MV, 140, 130, "R"}, {RU, 140, 130, ""}},
         "SSSSS", {"status:鼠标手势: 下", "status:鼠标手势: 下右 => 关闭页面(当前页)", "status:"}, {5}},
        {"a stroke going on in one direction stays one stroke",
         {{RD, 100, 100, "R"}, {MV, 94, 100, "R"}, {MV, 88, 100, "R"}, {MV, 60, 101, "R"}, {RU, 60, 101, ""}}, "SSSSS",
         {"status:鼠标手势: 左 => 后退", "status:"}, {1}},
        {"four changes of direction are invalid",
         {{RD, 100, 100, "R"}, {MV, 110, 100, "R"}, {MV, 110, 90, "R"}, {MV, 100, 90, "R"}, {MV, 100, 100, "R"},
          {RU, 100, 100, ""}},
         "SSSSSS",
         {"status:鼠标手势: 右", "status:鼠标手势: 右上", "status:鼠标手势: 右上左", "status:鼠标手势: (无效)", "status:"}, {}},
        {"released over another window: nothing runs, the text stays",
         {{RD, 100, 100, "R"}, {MV, 110, 100, "R"}, {MV, 100, 100, "R"}, {RU, 100, 100, "", 'o'}}, "SSSS",
         {"status:鼠标手势: 右", "status:鼠标手势: 右左 => 后退"}, {}},
        {"a drag of 4 pixels runs the entry without strokes",
         {{RD, 100, 100, "R"}, {MV, 104, 100, "R"}, {RU, 104, 100, ""}}, "SSS", {"status:"}, {6}},
        {"a drag of 3 pixels is a click", {{RD, 100, 100, "R"}, {MV, 103, 100, "R"}, {RU, 103, 100, ""}}, "SSS",
         {"post:down@103,100", "post:up@103,100"}, {}, 2},
        {"Ctrl and a right click give the click back",
         {{RD, 100, 100, "RC"}, {RU, 100, 100, "C"}}, "SS", {"post:down@100,100", "post:up@100,100"}, {}, 2},
        {"Ctrl after a movement runs the gesture",
         {{RD, 100, 100, "R"}, {MV, 90, 100, "RC"}, {RU, 90, 100, "C"}}, "SSS",
         {"status:鼠标手势: 左 => 后退", "status:"}, {1}},
        {"right pressed outside a page arms nothing",
         {{RD, 2000, 100, "R"}, {MV, 2010, 100, "R"}, {RU, 2010, 100, ""}}, "SSS", {}, {}},
        {"left held, right pressed: the left-right rocker",
         {{LD, 10, 10, "L"}, {RD, 10, 10, "LR"}, {RU, 10, 10, "L"}, {LU, 10, 10, ""}}, ".SS.",
         {"stamp", "status:后一页面", "stamp"}, {4}},
        {"right held, left pressed: the right-left rocker, no gesture after",
         {{RD, 10, 10, "R"}, {MV, 30, 10, "R"}, {LD, 30, 10, "RL"}, {RU, 30, 10, "L"}, {LU, 30, 10, ""}}, "SSSS.",
         {"status:鼠标手势: 右", "status:前一页面", "stamp"}, {3}},
        {"after a rocker ended a moved gesture, a plain right click is a click again",
         {{RD, 10, 10, "R"}, {MV, 30, 10, "R"}, {LD, 30, 10, "RL"}, {RU, 30, 10, "L"}, {LU, 30, 10, ""},
          {RD, 30, 10, "R"}, {RU, 30, 10, ""}},
         "SSSS.SS", {"status:鼠标手势: 右", "status:前一页面", "stamp", "post:down@30,10", "post:up@30,10"}, {3}, 2},
        {"middle held scrolls by the movement times the rate",
         {{MD, 10, 10, "M"}, {MV, 10, 20, "M"}, {MV, 13, 20, "MC"}, {MU, 13, 20, ""}, {MV, 13, 40, ""}}, "S....",
         {"scroll:0,20", "scroll:12,0"}, {}},
        {"middle released without scrolling reaches the page", {{MD, 10, 10, "M"}, {MU, 10, 10, ""}}, "S.", {}, {}},
    };
    for (const Case& c : cases) {
        // A new machine for each case, since armed state, strokes and replay count carry over from
        // message to message.
        Machine m;
        ran.clear();
        EXPECT_EQ(m.run(c.steps), QLatin1String(c.swallowed)) << c.what;
        EXPECT_EQ(m.trace, c.trace) << c.what << "\n  got: " << m.trace.join(QLatin1String(" | ")).toStdString();
        EXPECT_EQ(ran, c.runs) << c.what;
        EXPECT_EQ(m.s.gMouseReplayCount, c.replay) << c.what;
        // However a sequence ends, by command, click, rocker or release elsewhere, no gesture may
        // stay armed, or later movement would be taken for strokes.
        EXPECT_FALSE(m.s.gGestureArmed) << c.what;
    }
}

TEST_F(GestureMachine, ClickScrollingAndTheScrollSettings)
{
    const UINT MV = WM_MOUSEMOVE, LD = WM_LBUTTONDOWN, RD = WM_RBUTTONDOWN, MD = WM_MBUTTONDOWN, MU = WM_MBUTTONUP;
    struct Case {
        const char* what;
        int rollMode, rate, invert;
        QList<Step> steps;
        QStringList trace;
    };
    // In mode 1 scrolling goes on after the middle button is released, until the next press of a
    // button; in mode 0 the button is held. With rate 2 a move of 5 gives 10 and one of 10 gives
    // 20. Inverted with rate 3, the move (2,-1) becomes (-6,3). A rate of 0 still makes the scroll
    // call, with zeros.
    const QList<Case> cases = {
        {"a middle click turns scrolling on, a left press off", 1, 2, 0,
         {{MD, 0, 0, "M"}, {MU, 0, 0, ""}, {MV, 5, 0, ""}, {MV, 5, 10, ""}, {LD, 5, 10, "L"}, {MV, 5, 30, "L"}},
         {"scroll:10,0", "scroll:0,20", "stamp"}},
        {"a second middle click turns it off", 1, 2, 0,
         {{MD, 0, 0, "M"}, {MU, 0, 0, ""}, {MV, 0, 4, ""}, {MD, 0, 4, "M"}, {MU, 0, 4, ""}, {MV, 0, 9, ""}},
         {"scroll:0,8"}},
        {"a right press turns it off", 1, 2, 0,
         {{MD, 0, 0, "M"}, {MU, 0, 0, ""}, {RD, 0, 0, "R"}, {MV, 0, 1, ""}}, {}},
        {"inverted", 0, 3, 1, {{MD, 0, 0, "M"}, {MV, 2, -1, "M"}}, {"scroll:-6,3"}},
        {"a rate of 0 scrolls nothing", 0, 0, 0, {{MD, 0, 0, "M"}, {MV, 2, 9, "M"}}, {"scroll:0,0"}},
    };
    for (const Case& c : cases) {
        Machine m;
        // The settings are put in place before the first message; the swallowed messages are not
        // looked at here, only the trace.
        m.env.rollMode = c.rollMode;
        m.env.scrollRate = c.rate;
        m.env.rollInvert = c.invert;
        m.run(c.steps);
        EXPECT_EQ(m.trace, c.trace) << c.what << "\n  got: " << m.trace.join(QLatin1String(" | ")).toStdString();
    }
}

TEST_F(GestureMachine, TheFrameFoundLaterScrollsByAllTheMovementSinceThePress)
{
    Machine m;
    m.frameLater = true;
    m.run({{WM_MBUTTONDOWN, 0, 0, "M"}, {WM_MOUSEMOVE, 0, 5, "M"}, {WM_MOUSEMOVE, 0, 7, "M"}});
    EXPECT_TRUE(m.trace.isEmpty());
    // The answer itself scrolls nothing. The next move, to 8, is measured from the press at 0, so
    // it gives 8 times 2, or 16, and not just the last pixel.
    m.pendingFrame(ScrollFrame{nullptr, QStringLiteral("0")});
    m.run({{WM_MOUSEMOVE, 0, 8, "M"}});
    EXPECT_EQ(m.trace, QStringList{QStringLiteral("scroll:0,16")});

    // An answer that comes after the release starts nothing.
    m.trace.clear();
    // The second press asks for a frame again and replaces the kept function, and the release
    // comes before its answer. The frame has to stay empty, or later movement would scroll with no
    // button held.
    m.run({{WM_MBUTTONUP, 0, 8, ""}, {WM_MBUTTONDOWN, 0, 8, "M"}, {WM_MBUTTONUP, 0, 8, ""}});
    m.pendingFrame(ScrollFrame{nullptr, QStringLiteral("")});
    EXPECT_TRUE(m.s.gScrollFrame.empty());
}

TEST_F(GestureMachine, SwappedButtonsAndDragsInsideThePage)
{
    Machine m;
    m.env.swapButtons = true;
    // The physical left button is the right one's key.
    EXPECT_EQ(m.run({{WM_RBUTTONDOWN, 100, 100, "L"}, {WM_MOUSEMOVE, 90, 100, "L"}, {WM_RBUTTONUP, 90, 100, ""}}), "SSS");
    // The 10 pixels to the left make the key "300", which the machine's table maps to command 1.
    EXPECT_EQ(ran, QList<int32_t>{1});

    Machine d;
    // While the page drags something, the rocker must not run; the right press is swallowed all
    // the same.
    d.selfDrag = true;
    ran.clear();
    EXPECT_EQ(d.run({{WM_LBUTTONDOWN, 0, 0, "L"}, {WM_RBUTTONDOWN, 0, 0, "LR"}}), ".S");
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(GestureMachine, AFailingStepIsLoggedAndTheNextRuns)
{
    Machine m;
    // Replaces the function that writes to the trace, so only log lines can appear there.
    m.env.statusText = [](const QString&) { throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("no bar")); };
    EXPECT_EQ(m.run({{WM_RBUTTONDOWN, 100, 100, "R"}, {WM_MOUSEMOVE, 100, 110, "R"}, {WM_MOUSEMOVE, 140, 110, "R"},
                     {WM_RBUTTONUP, 140, 110, ""}}),
              "SSSS");
    // Three status calls fail: one for down, one for down-right and the clearing at the release.
    // The last does not stop the command, so 5 still runs.
    EXPECT_EQ(m.trace.count(QStringLiteral("log:handelweb\tno bar")), 3);
    EXPECT_EQ(ran, QList<int32_t>{5});
}

TEST_F(Gestures, FilterLetsTheGivenBackClickPassAndNeedsAPage)
{
    resetMainGlobals();
    QWidget w;
    hook::MSG msg;
    msg.hwnd = &w;
    msg.message = WM_RBUTTONDOWN;
    // Each right press that passes takes one off the count, from 2 to 1 to 0. The filter lets
    // these through without starting a gesture, as otherwise a click given back to the page would
    // be caught again.
    gestureState().gMouseReplayCount = 2;
    EXPECT_FALSE(FilterMouseMessage(&msg));
    EXPECT_FALSE(FilterMouseMessage(&msg));
    EXPECT_EQ(gestureState().gMouseReplayCount, 0);
    // No page open: nothing is touched.
    EXPECT_FALSE(FilterMouseMessage(&msg));
    // A plain widget that belongs to no page is of kind 0, and so is a null window, so callers may
    // ask without checking first.
    EXPECT_EQ(ClassifyGestureWindow(&w), 0);
    EXPECT_EQ(ClassifyGestureWindow(nullptr), 0);
}

} // namespace
