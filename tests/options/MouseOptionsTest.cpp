// The mouse page of the options dialog: its scrolling and rocker settings
// in force at once, and the gesture editor working on the program's gesture
// table, stored by the next settings save.
#include "OptionsFixture.h"

#include "app/mMainSettings.h"
#include "input/cMouseEvent.h"
#include "input/plugin/PluginGlobals.h"
#include "options/frmOption_Mouse.h"
#include "support/QStringPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

class MouseOptions : public OptionsFixture {
protected:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        resetGestureObjects();
        resetPluginGlobals();
        ConnectGestureSettings();
        writeIni(QStringLiteral("tarnwick.ini"),
                 QStringLiteral("[MouseEvent]\nRollmode=5\nScrollRate=3\nScrollRate2=20\nRollInvert=1\nEvent_LeftRight=4\n"
                                "Event_RightLeft=0\n[MouseHand]\nMouseHandCount=2\nmh1=130,0,1\nmh2=410,0,5\n"));
        LoadSettingsFromIni();
        gMouseEvent().Load(path(QStringLiteral("tarnwick.ini")));
        f = open();
        choose(f, 11); // 鼠标手势
        page = static_cast<frmOption_Mouse*>(f->PageAt(options::Mouse));
        ASSERT_TRUE(page);
        list = page->GestureList();
    }
    void TearDown() override
    {
        OptionsFixture::TearDown();
        resetGestureObjects();
        resetPluginGlobals();
    }
    template <class T>
    T* c(const char* name) { return control<T>(f, options::Mouse, name); }
    void click(const char* name) { c<QPushButton>(name)->click(); }
    // The user picks an item of a drop-down list.
    void pick(const char* name, int index)
    {
        QComboBox* box = c<QComboBox>(name);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    QString label() { return c<QLabel>("labMouseHandShow")->text(); }
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < list->GetCount(); ++r)
            out << list->GetItemText(r, 0) + QLatin1Char('|') + list->GetItemText(r, 1);
        return out;
    }

    frmOption* f = nullptr;
    frmOption_Mouse* page = nullptr;
    CmnListView* list = nullptr;
};

TEST_F(MouseOptions, SettingsShownAndInForceAtOnce)
{
    AppGlobals& g = appGlobals();
    // Opening wrote the scrolling mode back as 1 and left the rockers.
    EXPECT_EQ(g.gRollmode, 1);
    EXPECT_TRUE(c<QRadioButton>("optRollmodeClick")->isChecked());
    EXPECT_TRUE(c<QCheckBox>("chkInvertDir")->isChecked());
    EXPECT_EQ(c<QLineEdit>("txtScrollRate1")->text(), QStringLiteral("3"));
    EXPECT_EQ(c<QComboBox>("cmbMouseEventLeftRight")->currentText(), QStringLiteral("后一页面"));
    EXPECT_EQ(c<QComboBox>("cmbMouseEventRightLeft")->count(), 15);
    EXPECT_EQ(gEventLeftRight().GetCmdIdx_mnucmd(), 4);

    c<QRadioButton>("optRollmodeDown")->click();
    EXPECT_EQ(g.gRollmode, 0);
    c<QCheckBox>("chkInvertDir")->click();
    EXPECT_EQ(g.gRollInvert, 0);
    // The arrows stay within 1 to 9; a stored 20 is shown as it is.
    EXPECT_EQ(c<QLineEdit>("txtScrollRate2")->text(), QStringLiteral("20"));
    EXPECT_EQ(g.gScrollRate2, 20);
    QTest::keyClick(c<QLineEdit>("txtScrollRate1"), Qt::Key_Up);
    EXPECT_EQ(g.gScrollRate, 4);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(c<QLineEdit>("txtScrollRate1"), Qt::Key_Up);
    EXPECT_EQ(g.gScrollRate, 9);
    // Any number typed in is taken, rounded.
    for (auto [text, rate] : {std::pair{"20", 20}, {"0", 0}, {"2.6", 3}, {"x", 0}}) {
        c<QLineEdit>("txtScrollRate2")->setText(QString::fromLatin1(text));
        EXPECT_EQ(g.gScrollRate2, rate) << text;
    }
    c<QComboBox>("cmbMouseEventRightLeft")->setCurrentIndex(14);
    EXPECT_EQ(gEventRightLeft().EventText(), QStringLiteral("撤销(打开最近关闭)"));

    // Closing the dialog undoes nothing; the next save stores it all.
    f->close();
    flush();
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_EQ(key("MouseEvent", "Rollmode"), QStringLiteral("0"));
    EXPECT_EQ(key("MouseEvent", "Event_RightLeft"), QStringLiteral("14"));
    EXPECT_EQ(key("MouseEvent", "ScrollRate2"), QStringLiteral("0"));
}

TEST_F(MouseOptions, GestureEditorWorksOnTheTable)
{
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("鼠标手势: →←|后退"), QStringLiteral("鼠标手势: ↓→|关闭页面(当前页)")}));
    // Selecting a row shows its command and its directions.
    list->SelectItem(1);
    EXPECT_EQ(c<QComboBox>("cmbMouseHandEventType")->currentText(), QStringLiteral("一般"));
    EXPECT_EQ(c<QComboBox>("cmbMouseHandEventList")->currentIndex(), 5);
    EXPECT_EQ(label(), QStringLiteral("↓→"));

    // A new entry: no command until a kind is chosen.
    click("cmdMouseHandAdd");
    EXPECT_EQ(rows().last(), QStringLiteral("鼠标手势:|(无)"));
    EXPECT_EQ(label(), QString());
    pick("cmbMouseHandEventList", 2);
    EXPECT_EQ(gMouseEvent().GetCallObject_ByIndex(3)->GetCommandType(), -1);
    pick("cmbMouseHandEventType", 0);
    EXPECT_EQ(rows().last(), QStringLiteral("鼠标手势:|(无)"));
    pick("cmbMouseHandEventList", 6);
    EXPECT_EQ(rows().last(), QStringLiteral("鼠标手势:|刷新"));

    // Directions: three at most; X takes the last back.
    for (const char* b : {"cmdMouseHandDir1", "cmdMouseHandDir3", "cmdMouseHandDir0", "cmdMouseHandDir2"})
        click(b);
    EXPECT_EQ(label(), QStringLiteral("↑↓→"));
    click("cmdMouseHandDirBlank");
    EXPECT_EQ(label(), QStringLiteral("↑↓"));
    click("cmdMouseHandUpdateHand");
    EXPECT_EQ(rows().last(), QStringLiteral("鼠标手势: ↑↓|刷新"));
    // The directions of another entry are refused: the label falls back.
    click("cmdMouseHandDirBlank");
    click("cmdMouseHandDirBlank");
    click("cmdMouseHandDirBlank");
    click("cmdMouseHandDir0");
    click("cmdMouseHandDir2");
    click("cmdMouseHandUpdateHand");
    EXPECT_EQ(label(), QStringLiteral("↑↓"));
    EXPECT_EQ(rows().last(), QStringLiteral("鼠标手势: ↑↓|刷新"));

    // Deleting the last row selects the new last; the only row, nothing.
    click("cmdMouseHandDel");
    EXPECT_EQ(list->GetNextItem(-1, 2), 1);
    list->SelectItem(0);
    click("cmdMouseHandDel");
    EXPECT_EQ(rows(), QStringList{QStringLiteral("鼠标手势: ↓→|关闭页面(当前页)")});
    EXPECT_EQ(list->GetNextItem(-1, 2), 0);
    click("cmdMouseHandDel");
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetNextItem(-1, 2), -1);

    // The next settings save stores the table.
    click("cmdMouseHandAdd");
    pick("cmbMouseHandEventType", 0);
    pick("cmbMouseHandEventList", 2);
    click("cmdMouseHandDir2");
    click("cmdMouseHandUpdateHand");
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_EQ(key("MouseHand", "MouseHandCount"), QStringLiteral("1"));
    EXPECT_EQ(key("MouseHand", "mh1"), QStringLiteral("300,0,2"));
}

TEST_F(MouseOptions, APluginEntryAboveTheLoadedPluginsIsLowered)
{
    f->close();
    flush();
    CreatePluginObjects();
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[MouseHand]\nMouseHandCount=1\nmh1=200,1,3\n"));
    gMouseEvent().Load(path(QStringLiteral("tarnwick.ini")));
    f = open();
    page = static_cast<frmOption_Mouse*>(f->PageAt(options::Mouse));
    list = page->GestureList();
    list->SelectItem(0);
    EXPECT_EQ(c<QComboBox>("cmbMouseHandEventType")->currentText(), QStringLiteral("插件"));
    // No plug-ins are loaded: the entry now names none, for good.
    EXPECT_EQ(gMouseEvent().GetCallObject_ByIndex(1)->GetCmdIdx_plugincmd(), 0);
    EXPECT_EQ(c<QComboBox>("cmbMouseHandEventList")->currentText(), QStringLiteral("(无)"));
    // Choosing "一般" makes it a built-in command 0.
    pick("cmbMouseHandEventType", 0);
    EXPECT_EQ(gMouseEvent().GetCallObject_ByIndex(1)->GetCommandInfoString(QStringLiteral(",")), QStringLiteral("0,0"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("鼠标手势: ↑|(无)")});
}

} // namespace
