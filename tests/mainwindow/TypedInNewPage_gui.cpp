// An address typed into the box of a real main window, with the keys, after
// Ctrl+B opened a new page and Alt+D took the box: the new page's own address
// reaches the box only after Alt+D, while the box waits for the first key.
// What is typed then replaces that address (it was added to its end, and
// "about:blank" followed by the address was never requested).
#include "CommandsFixture.h"

#include "input/mGetMessage.h"
#include "support/QStringPrinter.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

class TypedInNewPage : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        ASSERT_TRUE(server.start());
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
        InstallMessageHook();
    }
    void TearDown() override
    {
        RemoveMessageHook();
        CommandsFixture::TearDown();
    }
    // A key as the user presses it: to the widget that has the keyboard.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : main.get(), key, modifiers);
    }
    QString boxText() const { return main->cmbAdd()->currentText(); }

    HttpTestServer server;
};

TEST_F(TypedInNewPage, TypedAfterTheNewPagesAddressArrivedIsRequestedAndShown)
{
    MainGlobals& g = mainGlobals();
    ASSERT_TRUE(frontPageLoaded());
    QLineEdit* edit = main->cmbAdd()->lineEdit();
    const QString blank = QStringLiteral("about:blank");
    // With and without a scheme, as users type addresses.
    const struct {
        const char* path;
        bool withScheme;
    } cases[] = {{"/typed/full", true}, {"/typed/bare", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QByteArray path(c.path);
        server.setPage(path, "<html><title>typed</title><body>typed page</body></html>");
        const QString full = server.url(QString::fromLatin1(path)).toString();
        const QString typed = c.withScheme ? full : full.mid(full.indexOf(QLatin1String("//")) + 2);
        const int before = g.gPageCount;
        // Ctrl+B and Alt+D follow each other before the events of the new
        // page are taken: its address has not reached the box yet.
        press(Qt::Key_B, Qt::ControlModifier);
        ASSERT_EQ(g.gPageCount, before + 1);
        const int slot = g.gActivePage;
        press(Qt::Key_D, Qt::AltModifier);
        ASSERT_TRUE(edit->hasFocus());
        ASSERT_NE(boxText(), blank);
        // The new page's address arrives; then the user types.
        ASSERT_TRUE(WaitFor([&] { return boxText() == blank; }, 30000)) << boxText().toStdString();
        QTest::keyClicks(edit, typed);
        EXPECT_EQ(boxText(), typed);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return server.wasRequested(path) && pageUrl(slot) == full; }, 30000))
            << "the page shows " << pageUrl(slot).toStdString() << "; requested: " << server.wasRequested(path);
    }
}

} // namespace
