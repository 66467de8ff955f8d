// The encoding switch as the user makes it, from both ways in: the main
// window's 查看 → 编码 submenu and the page's own encoding pop-up, chosen with
// the mouse, on a GBK page served without a declared encoding.
#include "CommandsFixture.h"

#include "platform/webctl_WebBrowserControl.h"
#include "support/EngineEnv.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"
#include "support/AgentReady.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kWait = 20000;

class EncodingMenusGui : public CommandsFixture {
protected:
    static void SetUpTestSuite()
    {
        SetEngineTestEnvironment();
        server = new HttpTestServer;
        ASSERT_TRUE(server->start());
        HttpTestServer::Response gbk;
        gbk.contentType = "text/html";
        gbk.body = "<html><head><title>GBK</title></head><body style=\"font-size:40px\"><p>\xD6\xD0\xCE\xC4</p>"
                   "</body></html>";
        server->setResponse("/gbk", gbk);
        HttpTestServer::Response utf8 = gbk;
        utf8.body = "<html><head><title>UTF8</title></head><body style=\"font-size:40px\"><p>\xE4\xB8\xAD\xE6\x96\x87</p>"
                    "</body></html>";
        server->setResponse("/utf8", utf8);
        // GBK text that the engine's own detector takes for Shift_JIS.
        HttpTestServer::Response tokyo = gbk;
        tokyo.body = "<html><head><title>T</title></head><body style=\"font-size:40px\"><p>\x96\x7C\xBE\xA9</p>"
                     "</body></html>";
        server->setResponse("/tokyo", tokyo);
        HttpTestServer::Response ascii = gbk;
        ascii.body = "<html><head><title>A</title></head><body><p>plain</p></body></html>";
        server->setResponse("/ascii", ascii);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        CommandsFixture::SetUp();
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
    }
    // Clicks the item `text` of the pop-up menu that opens next.
    static void clickNextMenuItem(const QString& text)
    {
        QTimer::singleShot(0, [text] {
            QMenu* popup = nullptr;
            if (!WaitFor([&] {
                    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return popup && popup->isVisible();
                }, 10000)) {
                ADD_FAILURE() << "no menu showed";
                return;
            }
            QAction* item = nullptr;
            for (QAction* a : popup->actions())
                if (a->text().remove(u'&') == text)
                    item = a;
            if (!item) {
                ADD_FAILURE() << "no item " << text.toStdString();
                popup->close();
                return;
            }
            const QRect r = popup->actionGeometry(item);
            QTest::mouseMove(popup, r.center());
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, r.center());
        });
    }
    // The page's text as its own scripts read it.
    static QString pageText(frmBrowser* page)
    {
        QString text;
        bool done = false;
        page->webMe()->ExecScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                  [&](const QVariant& v) {
                                      text = v.toString().trimmed();
                                      done = true;
                                  });
        return WaitFor([&] { return done; }, kWait) ? text : QString();
    }
    // The text of the checked item of the encoding menu when it opens next
    // (it is closed again).
    static void readCheckedItemOfNextMenu(QString* checked)
    {
        QTimer::singleShot(0, [checked] {
            QMenu* popup = nullptr;
            if (!WaitFor([&] {
                    popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return popup && popup->isVisible();
                }, 10000)) {
                ADD_FAILURE() << "no menu showed";
                return;
            }
            const QList<QAction*> items = popup->actions();
            for (int i = 0; i < items.size(); ++i)
                if (GetMenuState(uikitGlobals().gEncodingMenu->hwnd(), UINT(i), MF_BYPOSITION) & MF_CHECKED)
                    *checked += items.at(i)->text().remove(u'&');
            popup->close();
        });
    }
    static bool shows(frmBrowser* page, const QString& codec, const QString& text)
    {
        return WaitFor(
            [&] { return page->webMe()->TextEncoding() == codec && pageText(page) == text; }, kWait);
    }

    static inline HttpTestServer* server = nullptr;
};

} // namespace

TEST_F(EncodingMenusGui, BothMenusSwitchTheEncodingOfAGbkPage)
{
    const QString address = server->url(QStringLiteral("/gbk")).toString();
    const int slot = open(address);
    ASSERT_GT(slot, 0);
    frmBrowser* page = CommandsFixture::page(slot);
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] {
        return page->webMe()->LocationURL() == address && !page->webMe()->Busy()
            && AgentReady(page->webMe()->Agent()) && mainGlobals().gActivePage == slot;
    }, kWait));

    // 查看 → 编码 in the main menu: Western first.
    clickNextMenuItem(QStringLiteral("西欧(Windows)"));
    const QPoint at = main->mapToGlobal(QPoint(60, 60));
    TrackPopupMenu(uikitGlobals().gEncodingMenu->hwnd(), 0, at.x(), at.y(), main.get());
    EXPECT_TRUE(shows(page, QStringLiteral("windows-1252"), u"ÖÐÎÄ"_qs)) << pageText(page).toStdString();

    // The page's own pop-up: back to GBK.
    clickNextMenuItem(QStringLiteral("简体中文(GB2312)"));
    page->ShowEncodeMenu(at.x(), at.y());
    EXPECT_TRUE(shows(page, QStringLiteral("GBK"), u"中文"_qs)) << pageText(page).toStdString();
    EXPECT_EQ(page->webMe()->LocationURL(), address);
    // Both read the page again from the server, one load each.
    EXPECT_EQ(server->requestsFor("/gbk").size(), 3);
    if (const QByteArray out = qgetenv("CORVANE_SHOT"); !out.isEmpty())
        main->grab().save(QString::fromLocal8Bit(out));
}

// Pages that declare no encoding read in UTF-8 when their bytes are valid
// UTF-8, otherwise in GBK; the encoding menu checks the encoding the page is
// read in. Pages in UTF-8 or GBK read right as they come; one the engine's
// detector takes for another encoding is shown again in GBK.
TEST_F(EncodingMenusGui, UndeclaredPagesReadRightAndTheMenuChecksTheirEncoding)
{
    const struct {
        const char* path;
        QString text;
        QString item;
        qsizetype reads; // 0: not counted
    } cases[] = {
        {"/utf8", u"中文"_qs, QStringLiteral("Unicode (UTF-8)"), 1},
        {"/gbk", u"中文"_qs, QStringLiteral("简体中文(GB2312)"), 1},
        {"/tokyo", u"東京"_qs, QStringLiteral("简体中文(GB2312)"), 0},
        {"/ascii", QStringLiteral("plain"), QStringLiteral("Unicode (UTF-8)"), 0},
    };
    for (const auto& c : cases) {
        const QString address = server->url(QString::fromLatin1(c.path)).toString();
        const int slot = open(address);
        ASSERT_GT(slot, 0);
        frmBrowser* page = CommandsFixture::page(slot);
        ASSERT_TRUE(page);
        ASSERT_TRUE(WaitFor([&] {
            return page->webMe()->LocationURL() == address && !page->webMe()->Busy()
                && AgentReady(page->webMe()->Agent()) && mainGlobals().gActivePage == slot;
        }, kWait));
        EXPECT_TRUE(WaitFor([&] { return pageText(page) == c.text; }, kWait)) << c.path << " " << pageText(page).toStdString();
        // 查看 → 编码, as the user opens it.
        QString checked;
        EXPECT_TRUE(WaitFor([&] {
            checked.clear();
            readCheckedItemOfNextMenu(&checked);
            const QPoint at = main->mapToGlobal(QPoint(60, 60));
            TrackPopupMenu(uikitGlobals().gEncodingMenu->hwnd(), 0, at.x(), at.y(), main.get());
            return checked == c.item;
        }, kWait)) << c.path << " checked: " << checked.toStdString();
        // Where the engine read the page as its bytes say, nothing asks for
        // it again.
        if (c.reads > 0)
            EXPECT_EQ(server->requestsFor(QByteArray(c.path)).size(), c.reads) << c.path;
    }
}
