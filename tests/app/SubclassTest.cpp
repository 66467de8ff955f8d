// The subclassing of the main window and the address box: which messages
// reach which member, that every message still reaches the window, and the
// address box's wheel, list state and edit margins.
#include "app/AppGlobals.h"
#include "mainwindow/mSubclass.h"
#include "mainstate/IMainForm.h"
#include "platform/AppError.h"
#include "support/MainFormStub.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A main window that records what its window procedure hands it, and
// counts the menu messages that reach the window itself.
class RecordingMain : public QWidget, public MainFormStub {
public:
    QStringList calls;
    quint32 lastMenuAtCommand = 0;
    bool failCommands = false;
    int menuMessagesSeen = 0;

    void SubCls_MoveSize() override { calls << QStringLiteral("movesize"); }
    void SubCls_WM_COMMAND(quintptr wParam) override
    {
        calls << QStringLiteral("command %1").arg(wParam);
        lastMenuAtCommand = appGlobals().gLastMenuSelect;
        if (failCommands)
            throw AppError(5, QStringLiteral("Invalid procedure call"));
    }
    void SubCls_INITMENUPOPUP(HMENU menu) override { calls << QStringLiteral("init %1").arg(menu); }
    void SubCls_MENUSELECT(quintptr wParam, qintptr lParam) override
    {
        calls << QStringLiteral("select %1 %2").arg(wParam).arg(lParam);
    }
    void ActiveMe() override { calls << QStringLiteral("activeme"); }
    void UpdateButtonColor() override { calls << QStringLiteral("colors"); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == MenuMessageEvent::eventType())
            ++menuMessagesSeen;
        return QWidget::event(e);
    }
};

class Subclass : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        HookMainWindow(&main);
    }
    void TearDown() override
    {
        UnhookMainWindow(&main);
        resetAppGlobals();
    }
    void send(UINT message, quintptr wParam, qintptr lParam, HMENU menu = 0)
    {
        MenuMessageEvent e(message, wParam, lParam, menu);
        QCoreApplication::sendEvent(&main, &e);
    }
    RecordingMain main;
};

TEST_F(Subclass, CommandsAndMenuMessagesReachTheirMembersAndTheWindow)
{
    // A command with the low word 0 (a control's notification) is not
    // routed, but still reaches the window.
    send(MenuMessageEvent::WM_COMMAND, MAKELONG(0, 1), 0);
    EXPECT_TRUE(main.calls.isEmpty());
    EXPECT_EQ(main.menuMessagesSeen, 1);

    send(MenuMessageEvent::WM_COMMAND, MAKELONG(6, 1), 0);
    EXPECT_EQ(main.calls, QStringList{QStringLiteral("command 65542")});

    // A highlighted item names its menu; the menus closing (lParam 0)
    // keeps it, and both reach the status handling.
    main.calls.clear();
    send(MenuMessageEvent::WM_MENUSELECT, MAKELONG(3, MF_HILITE), 41);
    send(MenuMessageEvent::WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
    EXPECT_EQ(appGlobals().gLastMenuSelect, 41u);
    ASSERT_EQ(main.calls.size(), 2);
    EXPECT_EQ(main.calls[1], QStringLiteral("select %1 0").arg(MAKELONG(0, 0xFFFF)));

    // A menu command is taken as coming from the menu that holds the chosen
    // item, also when that item was never reported highlighted.
    send(MenuMessageEvent::WM_COMMAND, 201, 0, 52);
    EXPECT_EQ(main.lastMenuAtCommand, 52u);
    // An accelerator leaves the last menu alone.
    send(MenuMessageEvent::WM_COMMAND, MAKELONG(6, 1), 0, 0);
    EXPECT_EQ(appGlobals().gLastMenuSelect, 52u);

    main.calls.clear();
    send(MenuMessageEvent::WM_INITMENUPOPUP, 77, 0);
    EXPECT_EQ(main.calls, QStringList{QStringLiteral("init 77")});
    EXPECT_EQ(main.menuMessagesSeen, 7);
}

TEST_F(Subclass, AFailingMemberIsAbsorbedAndTheMessageGoesOn)
{
    main.failCommands = true;
    EXPECT_NO_THROW(send(MenuMessageEvent::WM_COMMAND, 1, 0));
    EXPECT_EQ(main.calls.size(), 1);
    EXPECT_EQ(main.menuMessagesSeen, 1);
}

TEST_F(Subclass, MovesAndSizesAndColoursAndUnhooking)
{
    QResizeEvent resize(QSize(300, 200), QSize(200, 100));
    QCoreApplication::sendEvent(&main, &resize);
    QMoveEvent move(QPoint(5, 5), QPoint(0, 0));
    QCoreApplication::sendEvent(&main, &move);
    QEvent colours(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(&main, &colours);
    EXPECT_EQ(main.calls, (QStringList{QStringLiteral("movesize"), QStringLiteral("movesize"), QStringLiteral("colors")}));

    UnhookMainWindow(&main);
    main.calls.clear();
    send(MenuMessageEvent::WM_COMMAND, 1, 0);
    send(MenuMessageEvent::WM_MENUSELECT, 1, 88);
    EXPECT_TRUE(main.calls.isEmpty());
    EXPECT_EQ(appGlobals().gLastMenuSelect, 0u);
}

TEST_F(Subclass, ActivationFollowsTheWindow)
{
    // WM_ACTIVATE: active and click-active count; inactive and the
    // activation of the minimised window (high word set) do not.
    EXPECT_TRUE(IsWindowActivation(1));
    EXPECT_TRUE(IsWindowActivation(2));
    EXPECT_FALSE(IsWindowActivation(0));
    EXPECT_FALSE(IsWindowActivation(MAKELONG(1, 1)));
    EXPECT_FALSE(IsWindowActivation(MAKELONG(2, 1)));

    main.show();
    main.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return appGlobals().gMainWindowActive; }));
    EXPECT_TRUE(main.calls.contains(QStringLiteral("activeme")));
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(WaitFor([&] { return !appGlobals().gMainWindowActive; }));
}

class AddressBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        auto* layout = new QVBoxLayout(&holder);
        combo = new QComboBox(&holder);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("http://a.test/"), QStringLiteral("http://b.test/"),
                         QStringLiteral("http://c.test/")});
        combo->setCurrentIndex(1);
        layout->addWidget(combo);
        HookAddressCombo(combo);
        HookAddressComboParent(&holder);
        holder.resize(400, 60);
        holder.show();
    }
    void TearDown() override
    {
        UnhookAddressCombo(combo);
        resetAppGlobals();
    }
    void wheel()
    {
        const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
        QWheelEvent e(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(combo, &e);
    }
    QWidget holder;
    QComboBox* combo = nullptr;
};

TEST_F(AddressBox, WheelWalksTheAddressesOnlyWhileTheListIsOpen)
{
    wheel();
    EXPECT_EQ(combo->currentIndex(), 1);
    appGlobals().gAddrComboDropped = true;
    wheel();
    EXPECT_EQ(combo->currentIndex(), 2);
}

TEST_F(AddressBox, ListOpeningAndClosingAreFollowed)
{
    EXPECT_FALSE(appGlobals().gAddrComboDropped);
    combo->showPopup();
    EXPECT_TRUE(WaitFor([&] { return appGlobals().gAddrComboDropped; }));
    combo->hidePopup();
    EXPECT_TRUE(WaitFor([&] { return !appGlobals().gAddrComboDropped; }));
}

TEST_F(AddressBox, EditFieldKeepsItsMargins)
{
    EXPECT_EQ(AddressEditRect(QRect(0, 0, 300, 24), 19), QRect(21, 3, 300 - 38 - 2, 18));
    ASSERT_TRUE(WaitFor([&] { return combo->isVisible(); }));
    // Whatever the box's own layout does to the field, it goes back.
    combo->lineEdit()->setGeometry(0, 0, 10, 10);
    combo->update();
    EXPECT_TRUE(WaitFor([&] { return combo->lineEdit()->geometry() == AddressEditRect(combo->rect(), MenuLineHeight()); }))
        << combo->lineEdit()->geometry().x() << "," << combo->lineEdit()->geometry().width() << " in "
        << combo->width();
}

} // namespace
