// Addresses typed into the address box of a real main window with the keys:
// typed right after Ctrl+B opened a new blank page, each reaches the server
// and the new page shows it; one that turns into a download leaves the page
// as it was, and the box shows that page's address again.
#include "app/AppGlobals.h"
#include "app/mDownloads.h"
#include "input/mGetMessage.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_Download.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using webctl::Downloads;

namespace {

// Runs a main window with its settings, log and downloads kept in temporary directories and its
// pages served by a local test server. The tests drive it with key events and then compare three
// things: what the server was asked for, what the page in a slot shows, and what the address box
// reads.
class TypedAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt's own dialogs are widgets that a test can find and press; the platform's are not.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(dir.isValid());
        // The globals outlive a test, so they are cleared before the window is built on them.
        resetMainGlobals();
        resetAppGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        // Set before the window exists, so that its loading already finds the temporary registry
        // and favourites.
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
        ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Downloads")));
        InstallDownloadServices();
        ASSERT_TRUE(server.start());
        main = new MDIFrmMain;
        alive = main;
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->setGeometry(20, 20, 1000, 700);
        main->show();
        main->FinishStartSave();
        // Exposed is not yet active: the key events need a window that can hold the focus.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        // Installed last and removed first, so the hook is in place only while the window exists.
        InstallMessageHook();
    }
    void TearDown() override
    {
        RemoveMessageHook();
        // Download windows still open would otherwise outlive the main window and reach the next
        // test.
        for (webctl::DownloadWindow* d : Downloads::instance()->Windows())
            delete d;
        // Null if the window has already deleted itself, and deleting null does nothing. The
        // globals are reset after this, as the window may still use them while it goes.
        delete alive.data();
        resetMainGlobals();
    }
    static frmBrowser* page(int slot)
    {
        // The slot is not checked against the size of gPages; an empty slot gives null.
        const auto& rec = mainGlobals().gPages[size_t(slot)];
        return rec ? rec->webForm.data() : nullptr;
    }
    static QString pageUrl(int slot)
    {
        // A missing page or control gives an empty address, so this can be polled while a page is
        // being made or closed.
        frmBrowser* f = page(slot);
        return f && f->webMe() ? f->webMe()->LocationURL() : QString();
    }
    QString boxText() const { return main->cmbAdd()->currentText(); }
    // Alt+D, the address and Enter, as the user types them.
    void typeAndEnter(const QString& address)
    {
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        // A real key goes to the widget with the focus; the window itself takes it when no widget
        // has any.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : main;
        QTest::keyClick(focused, Qt::Key_D, Qt::AltModifier);
        QLineEdit* edit = main->cmbAdd()->lineEdit();
        // Typing before the focus has moved would not match what a user does after Alt+D.
        ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
        // The typed text has to replace the address already there, not join it.
        edit->selectAll();
        QTest::keyClicks(edit, address);
        // Caught before Enter: text added by completion or lost on the way would request another
        // address.
        ASSERT_EQ(boxText(), address);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the server and the environment go before the
    // directories they refer to.
    QTemporaryDir dir;
    TempHome home;
    ScopedEnv env;
    HttpTestServer server;
    MDIFrmMain* main = nullptr;
    QPointer<MDIFrmMain> alive;
};

TEST_F(TypedAddress, TypedRightAfterANewPageOpensItIsRequestedAndShown)
{
    MainGlobals& g = mainGlobals();
    constexpr int rounds = 3;
    int notShown = 0;
    for (int n = 0; n < rounds; ++n) {
        SCOPED_TRACE(n);
        // Each round has its own path, so a request from an earlier round cannot satisfy the
        // check.
        const QByteArray path = "/typed/" + QByteArray::number(n);
        server.setPage(path, "<html><title>typed</title><body>typed page</body></html>");
        const int before = g.gPageCount;
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : main;
        QTest::keyClick(focused, Qt::Key_B, Qt::ControlModifier);
        // Only the page count is awaited, not the blank page's loading, so the address is typed
        // while the new page may still be busy.
        ASSERT_TRUE(WaitFor([&] { return g.gPageCount == before + 1; }));
        const int slot = g.gActivePage;
        const QString address = server.url(QString::fromLatin1(path)).toString();
        typeAndEnter(address);
        // Both halves matter: a request may arrive without its page being shown. A miss is
        // recorded without ending the test, so the remaining rounds still run.
        if (!WaitFor([&] { return server.wasRequested(path) && pageUrl(slot) == address; }, 30000)) {
            ++notShown;
            ADD_FAILURE() << "the page shows " << pageUrl(slot).toStdString() << "; requested: "
                          << server.wasRequested(path);
        }
        // Closes the pages other than the active one, so the next round counts from 1 to 2 again.
        for (int i = 1; i <= kMaxPages; ++i)
            if (g.gPages[size_t(i)] && i != g.gActivePage)
                main->UnloadBrowser(i);
        ASSERT_TRUE(WaitFor([&] { return g.gPageCount == 1; }));
    }
    EXPECT_EQ(notShown, 0);
}

// An address typed for a page that turns into a download: the page stays on
// what it showed, and once the prompt is answered (取消, or Escape) the box
// shows the page's address again, also after another page was current.
TEST_F(TypedAddress, ADownloadTypedForAPageLeavesTheBoxWithThePagesAddress)
{
    MainGlobals& g = mainGlobals();
    server.setPage("/shown", "<html><title>shown</title><body>the page</body></html>");
    HttpTestServer::Response attachment;
    // This type and the attachment header make the answer a download instead of a page to show.
    attachment.contentType = "application/octet-stream";
    attachment.body = QByteArray(4096, 'x');
    attachment.headers = {{"Content-Disposition", "attachment; filename=\"file.bin\""}};
    server.setResponse("/file.bin", attachment);
    bool back = false;
    const QString shown = server.url(QStringLiteral("/shown")).toString();
    const int slot = main->NewWebbrowser(shown, nullptr, back, false, -1, false);
    ASSERT_GT(slot, 0);
    // pageUrl() comes before Busy() on purpose: it equals the non-empty address only if the page
    // and its control exist, so the pointers after it are not null. Waiting for Busy() to end
    // keeps this load from overlapping the typed one.
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == slot && pageUrl(slot) == shown && !page(slot)->webMe()->Busy(); },
                        30000));
    ASSERT_TRUE(WaitFor([&] { return boxText() == shown; })) << boxText().toStdString();

    const struct {
        const char* name;
        const char* answer; // the prompt's button, or a key
    } cases[] = {
        {"取消 in the prompt", "cancel"},
        {"Escape in the prompt", "escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would pass on the request made by the first.
        server.clearRequests();
        int prompts = 0;
        const QString answer = QString::fromLatin1(c.answer);
        ModalSequence answers([&](QWidget* w) {
            auto* prompt = qobject_cast<webctl::DownloadPrompt*>(w);
            if (!prompt)
                return;
            // Counted when the prompt appears, while the answer is queued and runs afterwards; the
            // prompt may be gone by then, hence the QPointer.
            ++prompts;
            QMetaObject::invokeMethod(
                prompt,
                [prompt = QPointer<webctl::DownloadPrompt>(prompt), answer] {
                    if (!prompt)
                        return;
                    // Escape goes to the prompt's focused widget, or to the prompt if it has none.
                    // The other answer is the object name of the button to click.
                    if (answer == QLatin1String("escape"))
                        QTest::keyClick(prompt->focusWidget() ? prompt->focusWidget() : prompt.data(), Qt::Key_Escape);
                    else
                        QTest::mouseClick(prompt->findChild<QPushButton*>(answer), Qt::LeftButton);
                },
                Qt::QueuedConnection);
        });
        const QString file = server.url(QStringLiteral("/file.bin")).toString();
        typeAndEnter(file);
        // Neither half is enough: no dialog is open before the prompt comes either, and the count
        // is already 1 while it still waits for its answer.
        ASSERT_TRUE(WaitFor([&] { return prompts == 1 && !QApplication::activeModalWidget(); }, 30000))
            << "prompts: " << prompts;
        // Shows that the page stayed because of the download, not because nothing was sent.
        EXPECT_TRUE(server.wasRequested("/file.bin"));
        EXPECT_EQ(pageUrl(slot), shown);
        EXPECT_TRUE(WaitFor([&] { return boxText() == shown; })) << boxText().toStdString();
        EXPECT_FALSE(g.gAddressEditing);
    }
    // What was typed is not kept for the page: after another page was
    // current, the box shows its address.
    const int other = main->NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false, -1, false);
    // Until the other page is current, the wait for slot below would be met at once and the switch
    // would go untested.
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == other; }));
    main->SwitchTabs(slot, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == slot; }));
    EXPECT_TRUE(WaitFor([&] { return boxText() == shown; })) << boxText().toStdString();
}

} // namespace
