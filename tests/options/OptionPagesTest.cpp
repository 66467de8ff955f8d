// The options frame and its pages over the shipped settings: the tree and
// the pages it shows, the page pattern (save, apply, cancel, Escape), and
// for every page the mapping between its controls and the stored keys.
#include "OptionsFixture.h"

#include "app/mMainSettings.h"
#include "app/mSettingIO_Lists.h"
#include "options/frmOption_AddBar.h"
#include "options/frmOption_PageRule.h"
#include "options/frmOption_Proxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace options;

namespace {

// Drives the options dialog through its own widgets and then checks three places where a change
// may or may not land: the controls, the in-memory globals and the stored settings. OptionFrame
// tests cover the frame itself, PageMapping runs one save cycle per table row, and OptionLists
// covers the lists that are edited in a working copy. List edits pass from the working copy to the
// globals on a commit, and from there to storage on a save, so the tests check after each stage.
// Tests that prove storage blank the globals first and load again. Once a save, cancel or Escape
// has closed the frame, pointers into it are dead and the test must open a new one.
class OptionFrame : public OptionsFixture {};

TEST_F(OptionFrame, TreeShowsPagesByTheirDatum)
{
    frmOption* f = open();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("澜钧浏览器 选项"));
    EXPECT_EQ(f->TreeView()->GetItemCount(), 16);
    ASSERT_TRUE(f->PageAt(General));
    // isVisibleTo(f) asks whether a page would show if the frame did, so the result does not
    // depend on the frame being on screen. Slots without a page are skipped. Comparing the whole
    // list also proves that the other pages are hidden.
    const auto shown = [f] {
        QList<int> v;
        for (int i = 0; i < kPageCount; ++i)
            if (f->PageAt(i) && f->PageAt(i)->isVisibleTo(f))
                v << i;
        return v;
    };
    // The frame opens on General before anything has been chosen in the tree.
    EXPECT_EQ(shown(), QList<int>{General});
    // "页面规则" (position 9): page 3 with its rule editor.
    choose(f, 9);
    EXPECT_EQ(shown(), QList<int>{PageRule});
    EXPECT_TRUE(f->PageAt(PageRule)->findChild<QWidget*>(QStringLiteral("pctTab1"))->isVisibleTo(f));
    EXPECT_FALSE(f->PageAt(PageRule)->findChild<QWidget*>(QStringLiteral("pctTab0"))->isVisibleTo(f));
    // Positions 8 and 9 share the page PageRule and differ in the inner panel they show, so the
    // page list alone cannot tell them apart. Going back from 9 to 8 checks that the panel shown
    // before is hidden again.
    choose(f, 8);
    EXPECT_TRUE(f->PageAt(PageRule)->findChild<QWidget*>(QStringLiteral("pctTab0"))->isVisibleTo(f));
    EXPECT_FALSE(f->PageAt(PageRule)->findChild<QWidget*>(QStringLiteral("pctTab1"))->isVisibleTo(f));
    choose(f, 15);
    EXPECT_EQ(shown(), QList<int>{Proxy});
    choose(f, 4);
    EXPECT_EQ(shown(), QList<int>{Tab});
    // "鼠标手势" (position 11): page 4 with its gesture editor.
    choose(f, 11);
    EXPECT_EQ(shown(), QList<int>{Mouse});
    EXPECT_TRUE(f->PageAt(Mouse)->findChild<QWidget*>(QStringLiteral("pctMouse1"))->isVisibleTo(f));
    EXPECT_FALSE(f->PageAt(Mouse)->findChild<QWidget*>(QStringLiteral("pctMouse0"))->isVisibleTo(f));
    // Positions 10 and 11 share the page Mouse in the same way, with pctMouse0 and pctMouse1 as
    // the two panels.
    choose(f, 10);
    EXPECT_TRUE(f->PageAt(Mouse)->findChild<QWidget*>(QStringLiteral("pctMouse0"))->isVisibleTo(f));

    // Every page is offered: each item can be chosen.
    for (int position = 0; position < 16; ++position)
        EXPECT_TRUE(reinterpret_cast<QTreeWidgetItem*>(f->TreeItemAt(position))->flags() & Qt::ItemIsSelectable);
}

// Sizing a page keeps its place, moving it keeps its size, and the
// operations that do nothing leave it where it was.
TEST_F(OptionFrame, PagesResizeAndMoveThroughTheInterface)
{
    frmOption* f = open();
    ASSERT_TRUE(f);
    // One call on a page and the geometry it must leave, counted from the start rectangle (105,
    // 10, 420, 330) that the loop sets before it.
    struct Case {
        const char* name;
        std::function<void(IOptionForm&)> call;
        QRect expected;
    };
    // ResizeForm changes the last two numbers and MoveForm the first two, so 300 x 200 keeps the
    // corner at (105, 10), and a move to (40, 25) keeps 420 x 330. Negative or far-off positions
    // are taken as given, not clamped to the frame.
    const Case cases[] = {
        {"ResizeForm", [](IOptionForm& p) { p.ResizeForm(300, 200); }, QRect(105, 10, 300, 200)},
        {"MoveForm", [](IOptionForm& p) { p.MoveForm(40, 25); }, QRect(40, 25, 420, 330)},
        {"MoveForm off the client area", [](IOptionForm& p) { p.MoveForm(-7, 1000); }, QRect(-7, 1000, 420, 330)},
        {"the others", [](IOptionForm& p) {
             // These five run in a row on the same page, and the geometry is compared once after
             // the last. CloseForm is among them, so it must leave the page in place and still
             // owned by the frame.
             p.LoadSettingFromFile(QStringLiteral("x.ini"));
             p.LoadSetting();
             p.IniControl();
             p.ApplyChange();
             p.CloseForm();
         },
         QRect(105, 10, 420, 330)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fetched again for each case, so a call that made the frame lose its page would show up
        // at the start of the next case.
        OptionPage* page = f->PageAt(General);
        ASSERT_TRUE(page);
        IOptionForm& form = *page;
        // Puts the page back to the common start. Without it the MoveForm case would inherit 300 x
        // 200 from the ResizeForm case and miss its expected 420 x 330.
        form.Move2(105, 10, 420, 330, 0);
        c.call(form);
        EXPECT_EQ(page->geometry(), c.expected);
        // geometry() is relative to the parent, so the rectangle above means the same place only
        // while the parent is still the frame.
        EXPECT_EQ(page->parentWidget(), f);
    }
}

TEST_F(OptionFrame, ShowingAgainBringsTheSameFrameForward)
{
    frmOption* f = open();
    // With a frame already open, the call hands back that frame instead of building a second one.
    // Tests that need freshly loaded controls must therefore close the old frame first.
    EXPECT_EQ(ShowOptionFrame(nullptr), f);
    EXPECT_EQ(CurrentOptionFrame(), f);
}

TEST_F(OptionFrame, EscapeWhileTypingClosesAndWritesNothing)
{
    // Saving first puts the file into the form the program itself writes, so a difference found
    // later can come only from what happens in the dialog.
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
    frmOption* f = open();
    // QPointer turns null when its object is destroyed, which lets the test tell a deleted frame
    // from one that is merely hidden.
    QPointer<frmOption> guard = f;
    choose(f, 15);
    // Adds an entry for the address to belong to. The entry exists in the page's working copy and
    // has not reached gProxies.
    f->PageAt(Proxy)->findChild<QPushButton*>(QStringLiteral("cmdAdd"))->click();
    auto* address = control<QLineEdit>(f, Proxy, "txtAddress");
    address->setText(QStringLiteral("127.0.0.1"));
    // The level switch took effect at once, and stays after Escape.
    control<QComboBox>(f, BlockPop, "cobPvnPop")->setCurrentIndex(3);
    // The key goes to the text box rather than to the frame, so closing has to work while a field
    // is being typed in. sendEvent delivers at once and does not take ownership, which is why the
    // event may live on the stack.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(address, &esc);
    flush();
    // From here on f and address point to destroyed objects and must not be used.
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(CurrentOptionFrame(), nullptr);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
    EXPECT_EQ(appGlobals().gProxyCount, 0) << "the proxy being typed was dropped";
    // The level is the exception to dropping edits: it is already 3 in memory although the file,
    // compared above, is unchanged.
    EXPECT_EQ(appGlobals().gPreventPopWindow, 3);
}

TEST_F(OptionFrame, ApplyTwiceAndCancelAfterApply)
{
    frmOption* f = open();
    auto* apply = control<QPushButton>(f, General, "Command1");
    // click() acts as the user does and emits clicked as well as toggled, which setChecked would
    // not. The box starts ticked in the shipped settings, so one click leads to the stored "0"
    // below.
    control<QCheckBox>(f, General, "Chk_up")->click();
    apply->click();
    EXPECT_EQ(key("General", "gUpdate"), QStringLiteral("0"));
    EXPECT_FALSE(apply->isEnabled()) << "apply is done once per opening";
    // Taken after the apply, so the later comparison separates what the apply wrote from what the
    // cancel might add.
    const QByteArray applied = readBytes(QStringLiteral("tarnwick.ini"));
    // The save still works; then cancel elsewhere after an apply writes
    // nothing more.
    choose(f, 1);
    control<QComboBox>(f, BlockPop, "cobPvnPop")->setCurrentIndex(0);
    // The name Command1 is reused: on General it is the apply button, while here and on PageRule
    // it cancels. Look at the page before reusing a button name in a test.
    control<QPushButton>(f, BlockPop, "Command1")->click();
    flush();
    EXPECT_EQ(CurrentOptionFrame(), nullptr);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), applied);
}

// ---- Controls and stored keys ------------------------------------------------

enum class Act { Toggle, Select, Choose, Row };

// One row of the mapping table: where the control is, how to change it, and which key must then
// hold which text. The value has to differ from the shipped one, or the row would pass without the
// change being stored. A Toggle row expecting "0" therefore relies on the box being ticked at
// first.
struct MappingCase {
    const char* name;
    // Not the same number as the page: position 5 opens ClsCache, and positions 8 and 9 both open
    // PageRule with different panels.
    int treePosition;
    int page;
    const char* control;
    Act act;
    // Row uses it too, as the list row. Toggle ignores it, and those rows pass 0.
    int index;                 // Select / Choose
    // Differs within one page: the properties panel of PageRule saves with Command2, the rule
    // editor with cmdSave.
    const char* saveButton;
    const char* section;
    const char* key;
    const char* value;         // stored after the change
};

class PageMapping : public OptionsFixture, public ::testing::WithParamInterface<MappingCase> {
protected:
    // Saves through the page's own button and checks that the frame is gone. The caller's f is
    // dead afterwards, so every further step begins with a new open().
    void saveWith(frmOption* f, const MappingCase& c)
    {
        clickAndConfirm(control<QPushButton>(f, c.page, c.saveButton));
        EXPECT_EQ(CurrentOptionFrame(), nullptr) << "a save closes the dialog";
    }
};

// Runs three rounds for each row: a save to settle the file, a save with nothing changed, and a
// save with one control changed. The frame is reopened between rounds, so each round loads its
// controls from the state the previous one left.
TEST_P(PageMapping, UnchangedSaveKeepsTheFileAndAChangeWritesItsKey)
{
    const MappingCase& c = GetParam();
    // A first save brings the shipped file into the saved form.
    frmOption* f = open();
    choose(f, c.treePosition);
    saveWith(f, c);
    // The reference for the second round. Comparing with the file as shipped would also report
    // differences in layout that the first save brings.
    const QByteArray saved = readBytes(QStringLiteral("tarnwick.ini"));

    // Load, controls, save: the same file, byte for byte.
    f = open();
    choose(f, c.treePosition);
    saveWith(f, c);
    // Catches a control that loads one value and writes back another, and also a page that
    // disturbs keys it has no control for, since the whole file is compared.
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), saved);

    f = open();
    choose(f, c.treePosition);
    switch (c.act) {
    case Act::Toggle:
        // The common base class is enough here, because click() belongs to QAbstractButton.
        control<QAbstractButton>(f, c.page, c.control)->click();
        break;
    case Act::Select:
        control<QComboBox>(f, c.page, c.control)->setCurrentIndex(c.index);
        break;
    case Act::Choose: {
        // The address bar's action list stores only what the user chose.
        auto* combo = control<QComboBox>(f, c.page, c.control);
        combo->setCurrentIndex(c.index);
        // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the
        // test emits it itself. The index is set first so that a handler reading the box sees the
        // new choice. For AddressKeyEnter this takes the stored action from the shipped 3 to 0.
        emit combo->activated(c.index);
        break;
    }
    case Act::Row:
        // Moving the current row is the whole choice. The theme list feeds two keys, so it has two
        // rows in the table: row 0 must store gUseTheme "0", and row 2 must store gUseThemeName
        // "small".
        control<QListWidget>(f, c.page, c.control)->setCurrentRow(c.index);
        break;
    }
    saveWith(f, c);
    // Read after the save has closed the frame. The comparison is on the stored text, so "1" and
    // "-1" would count as different.
    EXPECT_EQ(key(c.section, c.key), QString::fromUtf8(c.value));
}

// The name field becomes the test's suffix through the lambda at the end, so it must be unique in
// the table and made of letters, digits and underscores. To cover a new control, add a row whose
// expected value is not the shipped one.
INSTANTIATE_TEST_SUITE_P(
    Table, PageMapping,
    ::testing::Values(
        MappingCase{"GeneralExitPrompt", 0, General, "Chk_unload", Act::Toggle, 0, "cmdSave", "Unload", "IsUnload", "0"},
        MappingCase{"GeneralInstances", 0, General, "Chk_tip", Act::Toggle, 0, "cmdSave", "General", "OnlyOne", "1"},
        MappingCase{"GeneralUpdates", 0, General, "Chk_up", Act::Toggle, 0, "cmdSave", "General", "gUpdate", "0"},
        MappingCase{"GeneralShortcut", 0, General, "Chk_Shortcut", Act::Toggle, 0, "cmdSave", "General", "IsShortcut", "0"},
        MappingCase{"GeneralSaveAtExit", 0, General, "chkSaveWhenExit", Act::Toggle, 0, "cmdSave", "Other", "SaveWhenExit", "0"},
        MappingCase{"GeneralHomePage", 0, General, "Combo_Url", Act::Select, 1, "cmdSave", "General", "IndexPage",
                    "https://www.hao123.com/"},
        MappingCase{"FilterLevel", 1, BlockPop, "cobPvnPop", Act::Select, 3, "cmdSave", "Other", "PreventPopWindow", "3"},
        MappingCase{"FilterDialogs", 1, BlockPop, "chkBlockWebDialog", Act::Toggle, 0, "cmdSave", "Other", "BlockWebDialog", "0"},
        MappingCase{"FilterPatterns", 1, BlockPop, "chkFliterEnable", Act::Toggle, 0, "cmdSave", "Other", "EnableUrlFilter", "0"},
        MappingCase{"AddressKeyEnter", 2, AddBar, "cobAddbarEvent", Act::Choose, 0, "cmdSave", "Addbar Key", "Enter", "0"},
        MappingCase{"TabNewPage", 4, Tab, "Chk_newwin", Act::Toggle, 0, "cmdSave", "General", "isnew", "1"},
        MappingCase{"TabBehind", 4, Tab, "Chk_back", Act::Toggle, 0, "cmdSave", "Other", "LockPresentWeb", "1"},
        MappingCase{"TabClose", 4, Tab, "Combo_close", Act::Select, 3, "cmdSave", "Tab", "CloseIndex", "3"},
        MappingCase{"TabEngine", 4, Tab, "Combo2", Act::Select, 2, "cmdSave", "General", "gDefaultSearchEgn", "2"},
        MappingCase{"PropertiesScripts", 8, PageRule, "chkGDlctl3", Act::Toggle, 0, "Command2", "DownloadControl", "Script", "0"},
        MappingCase{"PropertiesActiveX", 8, PageRule, "chkGDlctl4", Act::Toggle, 0, "Command2", "DownloadControl", "ActiveX", "0"},
        MappingCase{"PropertiesDlActiveX", 8, PageRule, "chkGDlctl6", Act::Toggle, 0, "Command2", "DownloadControl", "DlActiveX", "1"},
        MappingCase{"PropertiesNoFloat", 8, PageRule, "chkRun_NoFloat", Act::Toggle, 0, "Command2", "WebAutoRun", "Cmd_NoFloat", "1"},
        MappingCase{"RulesOn", 9, PageRule, "chkPageRuleEnable", Act::Toggle, 0, "cmdSave", "Other", "EnablePageRule", "0"},
        MappingCase{"PrivacyCache", 5, ClsCache, "Chk_hc", Act::Toggle, 0, "cmdSave", "General", "gClsHc", "1"},
        MappingCase{"PrivacyCookies", 5, ClsCache, "Chk_ck", Act::Toggle, 0, "cmdSave", "General", "gClsCk", "1"},
        MappingCase{"PrivacyVisited", 5, ClsCache, "Chk_lj", Act::Toggle, 0, "cmdSave", "General", "gClsLj", "1"},
        MappingCase{"PrivacyTyped", 5, ClsCache, "Chk_dz", Act::Toggle, 0, "cmdSave", "General", "gClsDz", "1"},
        MappingCase{"PrivacyWords", 5, ClsCache, "Chk_word", Act::Toggle, 0, "cmdSave", "General", "gClsSeaWord", "1"},
        MappingCase{"PrivacyRecent", 5, ClsCache, "Chk_ReVi", Act::Toggle, 0, "cmdSave", "General", "gClsRevi", "1"},
        MappingCase{"PrivacyDefault", 5, ClsCache, "Chk_AutoDefault", Act::Toggle, 0, "cmdSave", "Load", "AutoDefault", "0"},
        MappingCase{"LookTray", 6, Visual, "Chk_Icon", Act::Toggle, 0, "cmdSave", "Visual", "IsIconVi", "0"},
        MappingCase{"LookNewTab", 6, Visual, "Chk_add", Act::Toggle, 0, "cmdSave", "Visual", "IsAddVi", "0"},
        MappingCase{"LookHighlight", 6, Visual, "Chk_Light", Act::Toggle, 0, "cmdSave", "Visual", "IsLightVi", "0"},
        MappingCase{"LookFind", 6, Visual, "Chk_Find", Act::Toggle, 0, "cmdSave", "Visual", "IsFindVi", "0"},
        MappingCase{"LookMulti", 6, Visual, "Chk_mulsea", Act::Toggle, 0, "cmdSave", "Visual", "IsMulSeaVi", "0"},
        MappingCase{"LookHide", 6, Visual, "Chk_hide", Act::Toggle, 0, "cmdSave", "Visual", "IsHideVi", "0"},
        MappingCase{"LookBalloon", 6, Visual, "Chk_msg", Act::Toggle, 0, "cmdSave", "Visual", "IsMsgVi", "0"},
        MappingCase{"LookTabClose", 6, Visual, "Chk_TabClose", Act::Toggle, 0, "cmdSave", "Visual", "IsTabCloseVi", "0"},
        MappingCase{"ThemeNone", 7, Theme, "List1", Act::Row, 0, "cmdSave", "Visual", "gUseTheme", "0"},
        MappingCase{"ThemeSmall", 7, Theme, "List1", Act::Row, 2, "cmdSave", "Visual", "gUseThemeName", "small"}),
    [](const ::testing::TestParamInfo<MappingCase>& i) { return std::string(i.param.name); });

// ---- Lists -------------------------------------------------------------------

class OptionLists : public OptionsFixture {};

// Follows a pattern through its stages: typed, in the page's list, committed to gUrlFilters by
// cmdFilterOK, then stored by the save.
TEST_F(OptionLists, UrlFilterReachesTheFilterOnlyWhenCommitted)
{
    frmOption* f = open();
    auto* text = control<QLineEdit>(f, BlockPop, "txtAddFliter");
    auto* list = control<QListWidget>(f, BlockPop, "lstFliterList");
    text->setText(QStringLiteral("  *.ADS.example/*  "));
    QTest::keyClick(text, Qt::Key_Return);
    control<QPushButton>(f, BlockPop, "cmdAddFliter")->click();
    ASSERT_EQ(list->count(), 1) << "the same pattern is not added twice";
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("*.ads.example/*"));
    EXPECT_EQ(appGlobals().gUrlFilterCount, 0) << "not committed yet";
    control<QPushButton>(f, BlockPop, "cmdFilterOK")->click();
    EXPECT_EQ(appGlobals().gUrlFilterCount, 1);
    // The list counts from 1 and slot 0 is a filler, so the first filter is at index 1. value()
    // returns an empty string for a missing index, where at() would assert.
    EXPECT_EQ(appGlobals().gUrlFilters.value(1), QStringLiteral("*.ads.example/*"));
    // Added after the commit: dropped by the save.
    text->setText(QStringLiteral("later.example"));
    control<QPushButton>(f, BlockPop, "cmdAddFliter")->click();
    clickAndConfirm(control<QPushButton>(f, BlockPop, "cmdSave"));
    // Back to the filler alone with a count of 0, so that what is checked next can come only from
    // LoadUrlFilter and not from memory.
    appGlobals().gUrlFilters = {QString()};
    appGlobals().gUrlFilterCount = 0;
    LoadUrlFilter();
    // One, not two: the save stores the committed list and ignores the row added to the widget
    // after the commit.
    EXPECT_EQ(appGlobals().gUrlFilterCount, 1);
    EXPECT_EQ(appGlobals().gUrlFilters.value(1), QStringLiteral("*.ads.example/*"));
}

TEST_F(OptionLists, UrlFilterDeleteSelectsTheFirst)
{
    // Set before open() so the page starts from these three. Four strings with the filler make a
    // count of 3.
    appGlobals().gUrlFilters = {QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    appGlobals().gUrlFilterCount = 3;
    frmOption* f = open();
    auto* text = control<QLineEdit>(f, BlockPop, "txtAddFliter");
    auto* list = control<QListWidget>(f, BlockPop, "lstFliterList");
    // Rows count from 0, so row 2 is filter 3, "c".
    list->setCurrentRow(2);
    EXPECT_EQ(text->text(), QStringLiteral("c"));
    control<QPushButton>(f, BlockPop, "cmdDelFliter")->click();
    EXPECT_EQ(list->count(), 2);
    // The selection goes to the top and not to the neighbour "b", and the text box follows it.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(text->text(), QStringLiteral("a"));
    // Edit into the text of another item: two equal items.
    list->setCurrentRow(1);
    text->setText(QStringLiteral("A"));
    // The edit lowercases "A" to "a", which row 0 already holds. The check for duplicates that
    // adding makes does not apply to editing, so both rows stay.
    control<QPushButton>(f, BlockPop, "cmdEditFilter")->click();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("a"));
}

TEST_F(OptionLists, AListNotReadInThisRunIsNotSavedOver)
{
    // A Config.dat that another process holds: the lists come out unread.
    appGlobals().gUrlFilterUnread = true;
    // The three flags belong to separate lists and are set before open(), because the checks below
    // look at the state in which the controls come up.
    appGlobals().gPageRulesUnread = true;
    appGlobals().gProxyListUnread = true;
    frmOption* f = open();
    EXPECT_FALSE(control<QListWidget>(f, BlockPop, "lstFliterList")->isEnabled());
    // The buttons that would commit or save the list stay, to say why not.
    EXPECT_TRUE(control<QPushButton>(f, BlockPop, "cmdFilterOK")->isEnabled());
    EXPECT_FALSE(control<QListWidget>(f, PageRule, "lstPageRule")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(f, PageRule, "cmdPageRuleAdd")->isEnabled());
    EXPECT_FALSE(control<QListWidget>(f, Proxy, "lstProxyList")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(f, Proxy, "cmdSave")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(f, Proxy, "cmdAdd")->isEnabled());
    // The other switches of these pages still work.
    EXPECT_TRUE(control<QComboBox>(f, BlockPop, "cobPvnPop")->isEnabled());
}

TEST_F(OptionLists, ShippedSearchListNamesTheEnterActions)
{
    // The shipped settings give the address box's six Enter actions the
    // search list's first six entries as their names.
    frmOption* f = open();
    // The first box picks the key combination and the second shows the action stored for it, so
    // changing the first must refresh the second.
    auto* keys = control<QComboBox>(f, AddBar, "cobAddbarShortkey");
    auto* actions = control<QComboBox>(f, AddBar, "cobAddbarEvent");
    // Seven items are the six names plus item 0, which comes before them. Action number n is
    // therefore item n, and the stored 3 for Enter shows the third search entry.
    ASSERT_EQ(actions->count(), 7);
    EXPECT_EQ(actions->currentText(), QStringLiteral("补全 www.*.com")) << "Enter: 3";
    keys->setCurrentIndex(2);
    EXPECT_EQ(actions->currentText(), QStringLiteral("百度搜索")) << "Shift + Enter: 1";
    keys->setCurrentIndex(5);
    EXPECT_EQ(actions->currentText(), QStringLiteral("补全 www.*.cn")) << "Shift + Alt + Enter: 5";
}

TEST_F(OptionLists, SearchAddressListIsEditedAndCommitted)
{
    SearchUrlList& urls = mainGlobals().gSearchUrls;
    // Slot 0 is a blank filler that Count() leaves out, so these three elements make a count of 2.
    urls.Entries = {SearchUrlEntry{}, {QStringLiteral("百度"), QStringLiteral("http://b/{keyword}")},
                    {QStringLiteral("谷歌"), QStringLiteral("http://g/{keyword}")}};
    // Action 2 names the second entry at this point. The number is checked again after the entries
    // have been reordered.
    appGlobals().gAddbarKeyCtrl = 2;
    frmOption* f = open();
    // The cast is unchecked and relies on the AddBar slot holding this page class. It is needed to
    // reach WorkingList().
    auto* page = static_cast<frmOption_AddBar*>(f->PageAt(AddBar));
    auto* list = control<QListWidget>(f, AddBar, "lstSearchUrl");
    auto* title = control<QLineEdit>(f, AddBar, "txtSearchTitle");
    auto* url = control<QLineEdit>(f, AddBar, "txtSearchUrl");
    auto* keys = control<QComboBox>(f, AddBar, "cobAddbarShortkey");
    auto* actions = control<QComboBox>(f, AddBar, "cobAddbarEvent");
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(title->text(), QStringLiteral("百度"));
    EXPECT_EQ(actions->count(), 3);
    // "Ctrl + Enter" shows its stored action.
    keys->setCurrentIndex(1);
    EXPECT_EQ(actions->currentIndex(), 2);

    // Swaps the two entries: row 0 becomes row 1, which is index 2 in the working list because
    // that list keeps the filler at 0.
    control<QPushButton>(f, AddBar, "cmdSearchMoveDown")->click();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("百度"));
    EXPECT_EQ(page->WorkingList().at(2).Url, QStringLiteral("http://b/{keyword}"));
    control<QPushButton>(f, AddBar, "cmdSearchAdd")->click();
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(title->text(), QStringLiteral("新建"));
    EXPECT_TRUE(url->text().isEmpty());
    // setText emits textChanged but not textEdited, so the row label can follow only if the page
    // listens to the former.
    title->setText(QStringLiteral("必应"));
    url->setText(QStringLiteral("http://bing/{keyword}"));
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("必应"));
    EXPECT_EQ(urls.Count(), 2) << "the working copy only";

    // Copies the working list into the globals and rebuilds the action box, which grows from 3
    // items to 4.
    control<QPushButton>(f, AddBar, "cmdSearchOk")->click();
    ASSERT_EQ(urls.Count(), 3);
    EXPECT_EQ(urls.Entries.at(1).Title, QStringLiteral("谷歌"));
    EXPECT_EQ(urls.Entries.at(2).Url, QStringLiteral("http://b/{keyword}"));
    EXPECT_EQ(urls.Entries.at(3).Title, QStringLiteral("必应"));
    EXPECT_EQ(actions->count(), 4);
    EXPECT_EQ(actions->itemText(2), QStringLiteral("百度"));
    // Actions are kept by position, not by entry. Number 2 still stands for Ctrl + Enter, but
    // after the move it names the other entry.
    EXPECT_EQ(appGlobals().gAddbarKeyCtrl, 2) << "a commit changes no action number";

    // Deleting every entry and committing gives an empty list.
    for (int i = 0; i < 3; ++i) {
        // Removing row 0 three times empties the list, because the remaining rows move up after
        // each removal.
        list->setCurrentRow(0);
        control<QPushButton>(f, AddBar, "cmdSearchRemove")->click();
    }
    EXPECT_EQ(list->count(), 0);
    title->setText(QStringLiteral("无处"));
    // The one element left is the filler, which the typed title must not overwrite.
    EXPECT_EQ(page->WorkingList().size(), 1) << "typing with no entry stores nothing";
    control<QPushButton>(f, AddBar, "cmdSearchOk")->click();
    EXPECT_EQ(urls.Count(), 0);
    clickAndConfirm(control<QPushButton>(f, AddBar, "cmdSave"));
    // An empty list is stored as a count of 0, so it is not mistaken for a list that was never
    // written.
    EXPECT_EQ(key("Search Url", "Count"), QStringLiteral("0"));
}

TEST_F(OptionLists, ALongSearchAddressIsStoredAsItIsReadBack)
{
    // 5,000 characters typed: what is committed and saved is what the next
    // start reads, not a cut-off copy.
    frmOption* f = open();
    control<QPushButton>(f, AddBar, "cmdSearchAdd")->click();
    control<QLineEdit>(f, AddBar, "txtSearchUrl")
        ->setText(QStringLiteral("http://s/?q={keyword}&") + QString(5000, QLatin1Char('x')));
    control<QPushButton>(f, AddBar, "cmdSearchOk")->click();
    clickAndConfirm(control<QPushButton>(f, AddBar, "cmdSave"));
    // A copy by value, so it survives the reset on the next line. It is taken after the commit,
    // which means the test compares the committed text with the text read back and does not fix
    // its length.
    const SearchUrlList kept = mainGlobals().gSearchUrls;
    mainGlobals().gSearchUrls = SearchUrlList{};
    LoadSearchUrlList();
    ASSERT_EQ(mainGlobals().gSearchUrls.Count(), kept.Count());
    EXPECT_EQ(mainGlobals().gSearchUrls.Entries.last().Url, kept.Entries.last().Url);
    // Equality alone would also hold for two empty addresses, so the start of the text is checked
    // as well.
    EXPECT_TRUE(kept.Entries.last().Url.startsWith(QStringLiteral("http://s/?q={keyword}&xxx")));
}

TEST_F(OptionLists, PageRulesEditedInTheWorkingCopy)
{
    // These two values are seeded because a new rule takes its starting properties from them: the
    // first box comes up clear and the level box at 1.
    appGlobals().gDlctlImage = 0;
    appGlobals().gPreventPopWindow = 1;
    frmOption* f = open();
    choose(f, 9);
    auto* page = static_cast<frmOption_PageRule*>(f->PageAt(PageRule));
    auto* list = control<QListWidget>(f, PageRule, "lstPageRule");
    auto* title = control<QLineEdit>(f, PageRule, "txtPageRuleTitle");
    auto* urls = control<QPlainTextEdit>(f, PageRule, "txtPageRuleUrls");
    control<QPushButton>(f, PageRule, "cmdPageRuleAdd")->click();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(title->text(), QStringLiteral("新建规则"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(control<QCheckBox>(f, PageRule, "chkPageRuleInherit")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(f, PageRule, "chkPageRuleDlctl0")->isChecked());
    EXPECT_EQ(control<QComboBox>(f, PageRule, "cmbPageRuleAuitpPrv")->currentIndex(), 1);
    EXPECT_EQ(page->WorkingRules().last().Params, QStringLiteral("%url%"));
    title->setText(QStringLiteral("第一"));
    // Mixed case, a stray space, a line break and empty parts on purpose. Split at the semicolons,
    // trimmed and lowercased, with the empty parts dropped, this becomes exactly two patterns.
    urls->setPlainText(QStringLiteral("*.One.example/* ;\nsecond.example;;"));
    control<QCheckBox>(f, PageRule, "chkPageRuleDlctl3")->click();

    // The new rule becomes the current one, so the edits that follow go to it and leave the first
    // rule alone.
    control<QPushButton>(f, PageRule, "cmdPageRuleAdd")->click();
    title->setText(QStringLiteral("第二"));
    control<QRadioButton>(f, PageRule, "optPageRuleType1")->click();
    // A program that exists on the system, so the save further down is not held up by the question
    // about a missing one.
    control<QLineEdit>(f, PageRule, "txtPageRuleExepath")->setText(QStringLiteral("/bin/sh"));
    list->item(1)->setCheckState(Qt::Unchecked);

    // Move the checked first rule below the unchecked second one.
    list->setCurrentRow(0);
    control<QPushButton>(f, PageRule, "cmdPageRuleMoveDown")->click();
    // The selection moves along with the rule, and so do the check marks: they belong to the
    // rules, not to the row positions.
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("第二"));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // WorkingRules() is indexed by row from 0, unlike gPageRules below and the working list of the
    // AddBar page, which both start at 1.
    EXPECT_EQ(page->WorkingRules().at(1).Title, QStringLiteral("第一"));
    EXPECT_EQ(appGlobals().gPageRuleCount, 0) << "nothing committed yet";

    clickAndConfirm(control<QPushButton>(f, PageRule, "cmdSave"));
    AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gPageRuleCount, 2);
    EXPECT_EQ(g.gPageRules[1].Kind, 1);
    EXPECT_EQ(g.gPageRules[1].Enabled, 0);
    EXPECT_EQ(g.gPageRules[1].ExePath, QStringLiteral("/bin/sh"));
    EXPECT_EQ(g.gPageRules[2].Patterns, QStringList({QStringLiteral("*.one.example/*"), QStringLiteral("second.example")}));
    EXPECT_EQ(g.gPageRules[2].DlScript, 0);
    // A ticked inherit box is stored as -1, while the proxy's ByPass uses 1. Code that tests these
    // fields should not compare them with one common value for true.
    EXPECT_EQ(g.gPageRules[2].Inherit, -1);
    // The save stored them.
    g.gPageRules = {PageRuleEntry{}};
    g.gPageRuleCount = 0;
    LoadPageRules();
    EXPECT_EQ(g.gPageRuleCount, 2);
    EXPECT_EQ(g.gPageRules[2].Title, QStringLiteral("第一"));

    // Reopened: the marks are as they were saved; a kind-1 rule switched
    // back shows no page properties.
    f = open();
    choose(f, 9);
    // The earlier pointer belonged to the frame that the save closed. The same goes for title,
    // urls and page, which are not used again.
    list = control<QListWidget>(f, PageRule, "lstPageRule");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    list->setCurrentRow(0);
    control<QRadioButton>(f, PageRule, "optPageRuleType0")->click();
    // The byte array made by toLatin1() lives until the end of the full expression, so the pointer
    // passed to control() stays valid during the call.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(control<QCheckBox>(f, PageRule, QStringLiteral("chkPageRuleDlctl%1").arg(i).toLatin1().constData())->isChecked());
    EXPECT_EQ(control<QComboBox>(f, PageRule, "cmbPageRuleAuitpPrv")->currentIndex(), 0);
    // Cancel drops every edit.
    control<QPushButton>(f, PageRule, "Command1")->click();
    flush();
    // The switch to kind 0 above was made in the working copy, so after the cancel the committed
    // rule still has kind 1.
    EXPECT_EQ(g.gPageRules[1].Kind, 1);
}

// Answering No must stop the save before its commit, which leaves both the open dialog and the
// globals as they were.
TEST_F(OptionLists, PageRuleWithAMissingProgramAsksBeforeSaving)
{
    frmOption* f = open();
    choose(f, 9);
    control<QPushButton>(f, PageRule, "cmdPageRuleAdd")->click();
    control<QRadioButton>(f, PageRule, "optPageRuleType1")->click();
    control<QLineEdit>(f, PageRule, "txtPageRuleExepath")->setText(QStringLiteral("/no/such/program"));
    QString asked;
    // Set up before the click, because a modal box keeps the click from returning until someone
    // answers it. The lambda writes to asked by reference, which is fine as the box is answered
    // within this scope.
    answerNextModal<QMessageBox>([&asked](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    control<QPushButton>(f, PageRule, "cmdSave")->click();
    flush();
    EXPECT_TRUE(asked.contains(QStringLiteral("/no/such/program"))) << asked.toStdString();
    EXPECT_EQ(CurrentOptionFrame(), f) << "the dialog stays open";
    EXPECT_EQ(appGlobals().gPageRuleCount, 0) << "nothing committed";
}

TEST_F(OptionLists, ProxyListEditedAndApplied)
{
    frmOption* f = open();
    choose(f, 15);
    auto* list = control<QListWidget>(f, Proxy, "lstProxyList");
    auto* name = control<QLineEdit>(f, Proxy, "txtName");
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(name->text().isEmpty());
    control<QPushButton>(f, Proxy, "cmdAdd")->click();
    control<QPushButton>(f, Proxy, "cmdAdd")->click();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("New Proxy"));
    // The spaces are cut on the way into the entry and its row label, and the same happens to the
    // address below. The second proxy is the one being edited, since adding makes the new entry
    // current.
    name->setText(QStringLiteral("  本地代理  "));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("本地代理"));
    control<QLineEdit>(f, Proxy, "txtAddress")->setText(QStringLiteral(" 127.0.0.1 "));
    control<QLineEdit>(f, Proxy, "txtPort")->setText(QStringLiteral("8080"));
    control<QCheckBox>(f, Proxy, "chkByPass")->click();
    // A third entry deleted again leaves the second current.
    control<QPushButton>(f, Proxy, "cmdAdd")->click();
    // Deleting the last row selects the one before it, unlike the filter list, which goes back to
    // the top.
    control<QPushButton>(f, Proxy, "cmdDel")->click();
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(name->text(), QStringLiteral("本地代理"));

    clickAndConfirm(control<QPushButton>(f, Proxy, "cmdSave"));
    AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gProxyCount, 2);
    EXPECT_EQ(g.gProxies[1].Name, QStringLiteral("New Proxy"));
    EXPECT_EQ(g.gProxies[2].Address, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(g.gProxies[2].ByPass, 1);
    // Stored: read back from Config.dat.
    g.gProxies = {ProxyEntry{}};
    g.gProxyCount = 0;
    LoadProxyList();
    ASSERT_EQ(g.gProxyCount, 2);
    EXPECT_EQ(g.gProxies[2].Port, QStringLiteral("8080"));
}

TEST_F(OptionLists, ProxyWithoutAPortAsksBeforeSaving)
{
    frmOption* f = open();
    choose(f, 15);
    control<QPushButton>(f, Proxy, "cmdAdd")->click();
    // The port is left unset, which is what brings up the question on saving.
    control<QLineEdit>(f, Proxy, "txtAddress")->setText(QStringLiteral("proxy.example"));
    QString asked;
    answerNextModal<QMessageBox>([&asked](QMessageBox* box) {
        asked = box->text();
        box->button(QMessageBox::No)->click();
    });
    control<QPushButton>(f, Proxy, "cmdSave")->click();
    flush();
    // Checks that a question was asked, without tying the test to its wording.
    EXPECT_FALSE(asked.isEmpty());
    EXPECT_EQ(CurrentOptionFrame(), f);
    EXPECT_EQ(appGlobals().gProxyCount, 0);
}

TEST_F(OptionLists, TabPageReadsTheStoredCloseChoice)
{
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    // Written straight to the file before the frame opens, so the page has to pick it up while
    // loading.
    ini.WriteKey(QStringLiteral("Tab"), QStringLiteral("CloseIndex"), QStringLiteral("2"));
    frmOption* f = open();
    EXPECT_EQ(control<QComboBox>(f, Tab, "Combo_close")->currentIndex(), 2);
    // The frame must be gone before the next open(), since an open frame would be handed back with
    // its old controls instead of reading the new values.
    f->close();
    flush();
    // A choice past the list shows none and is kept as stored.
    ini.WriteKey(QStringLiteral("Tab"), QStringLiteral("CloseIndex"), QStringLiteral("7"));
    ini.WriteKey(QStringLiteral("General"), QStringLiteral("gDefaultSearchEgn"), QStringLiteral("5"));
    f = open();
    EXPECT_EQ(control<QComboBox>(f, Tab, "Combo_close")->currentIndex(), -1);
    // The box cannot show choice 7, but the global keeps it, so an unknown value is not replaced
    // merely by opening the page.
    EXPECT_EQ(mainGlobals().gTabCloseIndex, 7);
    // A stored engine past the list shows and is saved as the first.
    EXPECT_EQ(control<QComboBox>(f, Tab, "Combo2")->currentIndex(), 0);
    // The engine is handled differently from the close choice: 5 is shown as the first item, and
    // saving writes that item's 0 over it.
    clickAndConfirm(control<QPushButton>(f, Tab, "cmdSave"));
    EXPECT_EQ(key("General", "gDefaultSearchEgn"), QStringLiteral("0"));
}

} // namespace
