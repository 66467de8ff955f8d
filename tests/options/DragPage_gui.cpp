// The options dialog's drag page: the action menu of each slot, the folder
// boxes and the switch, and what the save stores.
#include "OptionsFixture.h"

#include "input/DragGlobals.h"
#include "options/frmOption_DragDrop.h"
#include "support/Wait.h"
#include "uikit/cPopMenu.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace options;

namespace {

// Adds the drag actions and a small list of search engines to the options dialog's fixture. Both
// are in place before a test opens the page.
class DragPage : public OptionsFixture {
protected:
    void SetUp() override
    {
        OptionsFixture::SetUp();
        resetDragGlobals();
        CreateDragActionObjects();
        AppGlobals& a = appGlobals();
        // Engines are numbered from 1: an empty entry fills place 0 and is not counted, so the
        // list has four entries and the count is 3. The "-" is counted too, which makes "本地"
        // number 3.
        a.gSearchEngines = {SearchEngineEntry{}};
        for (const char* title : {"百度", "-", "本地"}) {
            SearchEngineEntry e;
            e.Title = QString::fromUtf8(title);
            a.gSearchEngines.append(e);
        }
        a.gSearchEngineCount = 3;
    }
    void TearDown() override
    {
        OptionsFixture::TearDown();
        resetDragGlobals();
    }
    frmOption_DragDrop* openPage()
    {
        frmOption* f = open();
        choose(f, 13); // 拖拽
        auto* p = qobject_cast<frmOption_DragDrop*>(f->PageAt(DragDrop));
        // EXPECT, because a function that returns a value cannot use ASSERT. The caller must check
        // the pointer itself, as it is null when the page is of another type.
        EXPECT_TRUE(p && WaitFor([&] { return p->isVisible(); }));
        return p;
    }
    // Once `menu` shows, clicks the item at `position`; with a sub-menu
    // position, then clicks that sub-menu's item. -1: Escape.
    static void whenShown(HMENU menu, int position, HMENU sub = 0, int subPosition = -1)
    {
        // Must be called before the click that opens the menu: that click returns only once the
        // menu has closed, so the timer has to fire while the menu is open. The captures are
        // copies because whenShown has returned by then.
        QTimer::singleShot(0, [=] {
            auto shown = [](HMENU m) {
                QMenu* w = MenuWidget(m);
                return WaitFor([&] { return w->isVisible() && QApplication::activePopupWidget() == w; }, 10000);
            };
            QMenu* w = MenuWidget(menu);
            if (!shown(menu)) {
                ADD_FAILURE() << "the menu did not show";
                return;
            }
            if (position < 0) {
                QTest::keyClick(w, Qt::Key_Escape);
                return;
            }
            if (!sub) {
                // Positions count separators as well, since actions() lists them among the items.
                QTest::mouseClick(w, Qt::LeftButton, {}, w->actionGeometry(w->actions().at(position)).center());
                return;
            }
            w->setActiveAction(w->actions().at(position));
            QTest::keyClick(w, Qt::Key_Right);
            if (!shown(sub)) {
                ADD_FAILURE() << "the sub-menu did not show";
                // Closes the first menu, because the click that opened it would otherwise keep
                // waiting and the test would hang.
                w->close();
                return;
            }
            QMenu* s = MenuWidget(sub);
            QTest::mouseClick(s, Qt::LeftButton, {}, s->actionGeometry(s->actions().at(subPosition)).center());
        });
    }
};

} // namespace

TEST_F(DragPage, ChosenActionTakesEffectAtOnceAndTheSaveStoresIt)
{
    // A value other than 0 and 1: opening the page ticks the box and brings the setting to 1,
    // which is also what the save writes.
    appGlobals().gEnableDragLink = 2;
    frmOption_DragDrop* p = openPage();
    ASSERT_TRUE(p);
    EXPECT_EQ(appGlobals().gEnableDragLink, 1);
    EXPECT_TRUE(p->findChild<QCheckBox*>(QStringLiteral("chkDragLink"))->isChecked());
    // The first number is the kind of thing dragged, 2 for text and 1 for pictures, and the second
    // is the slot, the same one that ends the button's name.
    QLineEdit* textRight = p->ActionBox(2, 0);
    EXPECT_EQ(textRight->text(), QStringLiteral("(无)"));

    // "搜索", then the third engine (the second item is a separator).
    DragGlobals& g = dragGlobals();
    whenShown(g.gDragActionMenu->hwnd(), 10, g.gDragSearchMenu->hwnd(), 2);
    p->findChild<QPushButton*>(QStringLiteral("cmdDragDropText_0"))->click();
    EXPECT_EQ(textRight->text(), QStringLiteral("搜索->本地"));
    // The action's number equals its menu position here, but not further down: action 11 stands at
    // position 12.
    EXPECT_EQ(DragEvent(2, 0)->InsideIndex(), 10);
    // Sub-menu position 2 is engine 3, as engines count from 1.
    EXPECT_EQ(DragEvent(2, 0)->ReplaceItemIndex(), 3);

    // Dismissed: nothing changes.
    whenShown(g.gDragActionMenu->hwnd(), -1);
    p->findChild<QPushButton*>(QStringLiteral("cmdDragDropText_0"))->click();
    EXPECT_EQ(textRight->text(), QStringLiteral("搜索->本地"));
    EXPECT_EQ(DragEvent(2, 0)->InsideIndex(), 10);

    // The picture box "向上": save automatically.
    whenShown(g.gDragActionMenu->hwnd(), 5);
    p->findChild<QPushButton*>(QStringLiteral("cmdDragDropImage_1"))->click();
    EXPECT_EQ(p->ActionBox(1, 1)->text(), QStringLiteral("保存(自动)"));

    p->findChild<QLineEdit*>(QStringLiteral("txtDragDropTextSavePath"))->setText(QStringLiteral("/no/such/folder"));
    EXPECT_EQ(appGlobals().gDragDropSaveTextFolder, QStringLiteral("/no/such/folder"));
    clickAndConfirm(p->findChild<QPushButton*>(QStringLiteral("cmdSave")));
    const QString ini = readIni(QStringLiteral("tarnwick.ini"));
    // Each string is a regular expression. The pair holds the action and the engine, so "搜索" with
    // the third engine gives 10,3, and an action without an engine gives 5,0.
    for (const char* line : {"DDText0=10,3\n", "DDImage1=5,0\n", "DragDropSaveTextFolder=/no/such/folder\n",
                             "EnableDragLink= ?1\n"})
        EXPECT_TRUE(ini.contains(QRegularExpression(QLatin1String(line)))) << line << ini.toStdString();
}

TEST_F(DragPage, MenuOfTheSetupChecksTheActionAndEnablesByKind)
{
    // Set before the page opens, because the box is expected to show the action as soon as the
    // page is there.
    DragEvent(2, 3)->SetInsideIndex(11);
    frmOption_DragDrop* p = openPage();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ActionBox(2, 3)->text(), QStringLiteral("显示菜单"));
    const HMENU menu = dragGlobals().gDragActionMenu->hwnd();
    // Each starts as the opposite of what is expected, so a menu that never shows fails the test
    // instead of passing it.
    bool checked = false, nothingEnabled = false, highlightEnabled = true;
    QTimer::singleShot(0, [&] {
        QMenu* w = MenuWidget(menu);
        if (!WaitFor([&] { return w->isVisible(); }, 10000))
            return;
        checked = GetMenuState(menu, 12, MF_BYPOSITION) & MF_CHECKED;
        nothingEnabled = !(GetMenuState(menu, 0, MF_BYPOSITION) & MF_GRAYED);
        // Lets the click below return, so that the results can be checked.
        w->close();
    });
    p->findChild<QPushButton*>(QStringLiteral("cmdDragDropText_3"))->click();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(nothingEnabled);
    // The same menu, now opened from a link's slot, where the item at position 9 must be greyed.
    QTimer::singleShot(0, [&] {
        QMenu* w = MenuWidget(menu);
        if (!WaitFor([&] { return w->isVisible(); }, 10000))
            return;
        highlightEnabled = !(GetMenuState(menu, 9, MF_BYPOSITION) & MF_GRAYED);
        w->close();
    });
    p->findChild<QPushButton*>(QStringLiteral("cmdDragDropLink_2"))->click();
    EXPECT_FALSE(highlightEnabled);
}

TEST_F(DragPage, FolderDroppedOnAFolderBoxIsTakenAFileIsNot)
{
    frmOption_DragDrop* p = openPage();
    ASSERT_TRUE(p);
    QLineEdit* box = p->findChild<QLineEdit*>(QStringLiteral("txtDragDropImageSavePath"));
    box->setText(QStringLiteral("before"));
    const QString folder = path(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    writeBytes(QStringLiteral("file.txt"), "x");
    // Sends the drop even when the enter event was refused, so the box's text shows what the drop
    // alone does. The result tells only whether the enter event was accepted.
    auto dropOn = [&](const QList<QUrl>& urls, const QString& text = QString()) {
        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(box, &enter);
        const bool offered = enter.isAccepted();
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(box, &drop);
        return offered;
    };
    // A path as plain text is not offered, even if it names a folder: only URLs count.
    EXPECT_FALSE(dropOn({}, QStringLiteral("/tmp")));
    EXPECT_EQ(box->text(), QStringLiteral("before"));
    // A file is accepted on entering and turned down at the drop, so the text stays "before".
    EXPECT_TRUE(dropOn({QUrl::fromLocalFile(path(QStringLiteral("file.txt")))}));
    EXPECT_EQ(box->text(), QStringLiteral("before"));
    EXPECT_TRUE(dropOn({QUrl::fromLocalFile(folder)}));
    EXPECT_EQ(box->text(), folder);
    EXPECT_EQ(appGlobals().gDragDropSaveImageFolder, folder);
}
