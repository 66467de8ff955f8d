// Clearing of the engine's browsing data, the offline switch and the
// folder picker.
#include "app/mUrlCache.h"
#include "platform/registry.h"
#include "platform/webctl.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/DialogDriver.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QImage>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Checks how a pattern and a keep mask turn into three decisions: content, cookies and history.
// The pattern picks the candidates, without regard to case, and the mask then takes kinds away.
// "*.*" with 0x300000 leaves only content, "cookie:" with COOKIE_CACHE_ENTRY leaves nothing, and
// an empty pattern selects as much as "*.*".
TEST(UrlCacheClearingTest, PatternAndKeepMaskSelectWhatGoes)
{
    const struct {
        const char* pattern;
        quint32 keep;
        UrlCacheClearing clears;
    } cases[] = {
        {"*.*", 0x300000, {true, false, false}},   // temporary files at exit
        {"cookie:", 0, {false, true, false}},      // cookies at exit
        {"visited:", 0, {false, false, true}},     // history at exit
        {"*.*", 0, {true, true, true}},            // clear all from the options
        {"COOKIE:", 0, {false, true, false}},
        {"cookie:", COOKIE_CACHE_ENTRY, {false, false, false}},
        {"visited:", 0x100000, {false, false, true}},
        {"*.*", NORMAL_CACHE_ENTRY, {false, true, true}},
        {"", 0x200000, {true, true, false}},
    };
    for (const auto& c : cases) {
        const UrlCacheClearing got = UrlCacheClearingFor(QString::fromLatin1(c.pattern), c.keep);
        EXPECT_EQ(got, c.clears) << c.pattern << " / " << std::hex << c.keep << ": " << got.content << got.cookies
                                 << got.history;
    }
}

// ------------------------------------------------------------ offline switch

class OfflineSwitch : public ::testing::Test {
protected:
    // Points the registry functions at a temporary folder, so that the tests work on a store of
    // their own and start without the key.
    void SetUp() override
    {
        ASSERT_TRUE(m_store.isValid());
        m_env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(m_store.path()));
    }
    // Pages of later tests load online.
    void TearDown() override { webctl::SetWebOffline(false); }
    static const QString& settingsKey()
    {
        static const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
        return key;
    }
    // Writes GlobalUserOffline directly through the registry functions, bypassing
    // SetGlobalOffline, so that a test can store types and lengths which the setter does not
    // produce. It returns void because ASSERT requires that.
    static void putValue(quint32 type, const QByteArray& data)
    {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, settingsKey(), &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, QStringLiteral("GlobalUserOffline"), type,
                                reinterpret_cast<const quint8*>(data.constData()), quint32(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Returns the raw bytes of the value, or a marker text when the key is missing or the value is
    // not a REG_DWORD. The markers are longer than four bytes, so they cannot be mistaken for a
    // stored number.
    static QByteArray stored()
    {
        HKEY key = 0;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, settingsKey(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        quint8 data[16];
        // size goes in as the capacity of the buffer and comes back as the length of the value,
        // which the returned array is cut to.
        quint32 size = sizeof data, type = 0;
        const qint32 rc = RegQueryValueEx(key, QStringLiteral("GlobalUserOffline"), &type, data, &size);
        // Closed before the result is looked at, so that both ways out release the key.
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_DWORD)
            return "<no number>";
        return QByteArray(reinterpret_cast<const char*>(data), int(size));
    }

    // Members are destroyed in reverse order, so m_env goes before the folder its variable points
    // to.
    QTemporaryDir m_store;
    ScopedEnv m_env;
};

TEST_F(OfflineSwitch, StoredAsOneOrZeroAndPutInForce)
{
    EXPECT_FALSE(IsGlobalOffline()); // no key yet

    // True and false alternate, so a call that changed nothing would leave the previous row's
    // state and fail. Both -1 and 5 must be stored as the number 1, low byte first as 01 00 00 00.
    const struct {
        qint16 set;
        bool offline;
        QByteArray stored;
    } cases[] = {
        {-1, true, QByteArray("\x01\0\0\0", 4)},
        {0, false, QByteArray("\0\0\0\0", 4)},
        {5, true, QByteArray("\x01\0\0\0", 4)},
        {0, false, QByteArray("\0\0\0\0", 4)},
    };
    for (const auto& c : cases) {
        SetGlobalOffline(c.set);
        // The stored setting, the state in force and the state seen by the web control are
        // separate readings, and they must agree after each call.
        EXPECT_EQ(IsGlobalOffline(), c.offline) << c.set;
        EXPECT_EQ(GlobalOfflineInForce(), c.offline) << c.set;
        EXPECT_EQ(webctl::IsWebOffline(), c.offline) << c.set; // what the request filter reads
        EXPECT_EQ(stored().toHex(), c.stored.toHex()) << c.set;
    }
}

TEST_F(OfflineSwitch, OnlyTheNumberOneMeansOffline)
{
    // Type and full value both count. The bytes 01 00 00 01 are 0x01000001, so a check of the
    // first byte alone would wrongly report offline. The text "1" and five binary bytes beginning
    // with 01 do not count either.
    const struct {
        quint32 type;
        QByteArray data;
        bool offline;
    } cases[] = {
        {REG_DWORD, QByteArray("\x01\0\0\0", 4), true},
        {REG_DWORD, QByteArray("\x02\0\0\0", 4), false},
        {REG_DWORD, QByteArray("\x01\0\0\x01", 4), false},
        {REG_SZ, QByteArray("1\0", 2), false},
        {REG_BINARY, QByteArray("\x01\0\0\0\0", 5), false},
    };
    for (const auto& c : cases) {
        putValue(c.type, c.data);
        EXPECT_EQ(IsGlobalOffline(), c.offline) << c.data.toHex().constData();
    }
}

TEST_F(OfflineSwitch, UnwritableStoreChangesNothing)
{
    // Establishes a known online state before the store is damaged, so that any later change must
    // come from the failed call.
    SetGlobalOffline(0);
    ASSERT_FALSE(GlobalOfflineInForce());
    const QString hive = m_store.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    QFile::remove(hive);
    QFile damaged(hive);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a hive\n");
    damaged.close();

    // The value cannot be stored, and then the state in force must not change either; otherwise
    // the program would run offline while its setting says online. The damaged file has to stay as
    // it is too.
    SetGlobalOffline(1);
    EXPECT_FALSE(IsGlobalOffline());
    EXPECT_FALSE(GlobalOfflineInForce());
    EXPECT_FALSE(webctl::IsWebOffline());
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("not a hive\n"));
}

// ------------------------------------------------------ engine browsing data

// Serves /page (never cached) showing /pic.png (cacheable for an hour), and
// /login, which sets the HttpOnly cookie "corvane_login=2" as a site does.
// Counts the requests for the picture and notes the Cookie header of the
// latest page request.
class PictureServer {
public:
    // Encodes a one-pixel picture into m_png through the buffer, then connects the handlers.
    // Listening is left to listen(), so that a test can check its result.
    PictureServer()
    {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Without a port argument the system picks a free one. url() reads that port back, so listen()
    // has to succeed before an address is built.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int pictureRequests = 0;
    // The Cookie header of the latest page request, empty when it had none.
    QByteArray pageCookies;

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces, each with its own readyRead. The pieces are collected
        // per socket until the blank line that ends the headers, and only then is an answer sent.
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        // take() also removes the entry, so an answered socket leaves nothing behind in the table.
        const QByteArray request = m_pending.take(socket);
        // The path is the second word of the request line: "GET /pic.png HTTP/1.1" gives
        // "/pic.png". For a request without a space, value(1) is empty instead of out of range.
        const QByteArray path = request.split(' ').value(1);
        QByteArray body, type, cache, extra;
        if (path.startsWith("/pic.png")) {
            ++pictureRequests;
            body = m_png;
            type = "image/png";
            cache = "public, max-age=3600";
        } else {
            // Cleared first, so that a request without a Cookie header leaves an empty value and
            // not the one from an earlier page.
            pageCookies.clear();
            // Header names are compared in lower case. From "Cookie: corvane_login=2\r", mid(7)
            // drops "Cookie:" and trimmed() the space and the carriage return.
            for (const QByteArray& line : request.split('\n'))
                if (line.toLower().startsWith("cookie:"))
                    pageCookies = line.mid(7).trimmed();
            body = "<html><body><img src=\"/pic.png\"></body></html>";
            type = "text/html";
            cache = "no-store";
            if (path.startsWith("/login"))
                extra = "Set-Cookie: corvane_login=2; Path=/; HttpOnly\r\n";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: " + cache + "\r\n" + extra +
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends what is still in the write buffer before it closes, so the answer is not cut
        // off.
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QByteArray m_png;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// Runs ClearUrlCache against a real engine profile and a local server, and judges the effect by
// what the engine sends and requests afterwards.
class EngineData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pages' profile, which ClearUrlCache works on.
        m_profile = webctl::WebBrowserControl::defaultProfile();
        // An off-the-record profile keeps its cookies and cache off the disk, so these tests leave
        // no browsing data behind.
        ASSERT_TRUE(m_profile->isOffTheRecord());
        ASSERT_TRUE(m_server.listen());
    }

    // Loads the next page; a load that does not finish is a fault.
    bool load(const QString& path)
    {
        // The spy is created before the load starts, so the signal cannot be missed. The serial
        // number makes each address new, such as /page?0 and then /page?1, while the picture keeps
        // its address and can come from the cache.
        QSignalSpy finished(&m_page, &QWebEnginePage::loadFinished);
        m_page.load(m_server.url(path + QStringLiteral("?%1").arg(m_serial++)));
        // wait() comes first because first() needs a recorded signal; after a timeout the result
        // is false without touching the empty list.
        return finished.wait(30000) && finished.first().first().toBool();
    }

    // Clears as ClearUrlCache(pattern, keep) and waits until it is done.
    static bool clear(const char* pattern, quint32 keep)
    {
        bool done = false;
        // Clearing finishes later and reports through the callback, so the result is false when
        // the callback has not come within the waiting time.
        ClearUrlCache(QString::fromLatin1(pattern), keep, [&done] { done = true; });
        return WaitFor([&] { return done; }, 60000);
    }

    QWebEngineProfile* m_profile = nullptr;
    PictureServer m_server;
    // Asks for the profile itself because member initialisers run before SetUp, when m_profile is
    // still null.
    QWebEnginePage m_page{webctl::WebBrowserControl::defaultProfile()};
    int m_serial = 0;
};

// What counts is whether the engine still sends the cookies: the server
// notes the Cookie header of each page request.
TEST_F(EngineData, CookiesGoOnlyWhenAskedFor)
{
    // Passed as the keep mask, this spares cookies and history, so "*.*" then clears only the
    // temporary files.
    const quint32 keepCookies = COOKIE_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY;
    // sent tells whether the cookies must still reach the server after the clearings of the row.
    // Rows with two clearings start the second while the first may still be running.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, quint32>> clearings;
        bool sent;
    } cases[] = {
        {"temporary files", {{"*.*", keepCookies}}, true},
        {"temporary files twice at once", {{"*.*", keepCookies}, {"*.*", keepCookies}}, true},
        {"history", {{"visited:", 0}}, true},
        {"temporary files, then cookies at once (exit)", {{"*.*", keepCookies}, {"cookie:", 0}}, false},
        {"cookies", {{"cookie:", 0}}, false},
        {"everything", {{"*.*", 0}}, false},
    };
    QWebEngineCookieStore* store = m_profile->cookieStore();
    QNetworkCookie stored("corvane_session", "1");
    stored.setPath(QStringLiteral("/"));
    // The expiry date makes this a lasting cookie, whereas the one set by /login has none and
    // lasts for the session. Clearing has to treat both kinds alike.
    stored.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A cookie the site sets, and a lasting one put into the store.
        QSignalSpy added(store, &QWebEngineCookieStore::cookieAdded);
        store->setCookie(stored, QUrl(QStringLiteral("http://127.0.0.1/")));
        ASSERT_TRUE(load(QStringLiteral("/login")));
        // Two additions are expected, one from setCookie and one from the /login answer. Both
        // reach the store asynchronously, so the test waits for them.
        ASSERT_TRUE(WaitFor([&] { return added.count() >= 2; }, 30000));
        // Proves that both cookies are being sent before anything is cleared; without this, their
        // absence later would show nothing.
        ASSERT_TRUE(load(QStringLiteral("/page")));
        ASSERT_TRUE(m_server.pageCookies.contains("corvane_login=2")) << m_server.pageCookies.constData();
        ASSERT_TRUE(m_server.pageCookies.contains("corvane_session=1")) << m_server.pageCookies.constData();

        // One mark per clearing, so each callback is accounted for separately. The index is
        // captured by value because the loop moves on before the callbacks arrive.
        std::vector<bool> done(c.clearings.size(), false);
        for (size_t i = 0; i < c.clearings.size(); ++i)
            ClearUrlCache(QString::fromLatin1(c.clearings[i].first), c.clearings[i].second,
                          [&done, i] { done[i] = true; });
        ASSERT_TRUE(WaitFor([&] { return std::find(done.begin(), done.end(), false) == done.end(); }, 60000));
        // The second load shows that the outcome lasts and was not just the state of the first
        // request after clearing.
        for (int n = 0; n < 2; ++n) {
            ASSERT_TRUE(load(QStringLiteral("/page")));
            EXPECT_EQ(m_server.pageCookies.contains("corvane_login=2"), c.sent) << m_server.pageCookies.constData();
            EXPECT_EQ(m_server.pageCookies.contains("corvane_session=1"), c.sent) << m_server.pageCookies.constData();
        }
        // The next case starts without cookies.
        ASSERT_TRUE(clear("cookie:", 0));
    }
}

TEST_F(EngineData, CachedContentIsFetchedAgainAfterClearing)
{
    // The page itself is sent with no-store and is requested on each load, but the picture may be
    // cached for 3600 seconds. The count therefore rises only when the engine no longer has the
    // picture.
    ASSERT_TRUE(load(QStringLiteral("/page")));
    ASSERT_EQ(m_server.pictureRequests, 1);
    ASSERT_TRUE(load(QStringLiteral("/page")));
    ASSERT_EQ(m_server.pictureRequests, 1) << "the picture should come from the cache";

    // Clearing the cookies or the history leaves the cached content.
    ASSERT_TRUE(clear("cookie:", 0));
    ASSERT_TRUE(clear("visited:", 0));
    ASSERT_TRUE(load(QStringLiteral("/page")));
    EXPECT_EQ(m_server.pictureRequests, 1);

    // Once the engine has emptied its cache, pages fetch the picture again.
    ASSERT_TRUE(clear("*.*", COOKIE_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY));
    ASSERT_TRUE(load(QStringLiteral("/page")));
    EXPECT_EQ(m_server.pictureRequests, 2);
    // The count stays at 2, which shows that the cache works again after being emptied and was not
    // switched off.
    ASSERT_TRUE(load(QStringLiteral("/page")));
    EXPECT_EQ(m_server.pictureRequests, 2);
}

// ------------------------------------------------------------ folder picker

TEST(FolderPicker, ChosenFolderOrNullPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("保存"));
    ASSERT_TRUE(QDir().mkpath(target));

    QString title;
    // The answer is set up before the call, because BrowseForFolder does not return until its
    // dialog has been closed.
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        // The folder's path typed into the dialog's name box, and the dialog
        // closed as accepted without QFileDialog's own check of the typed
        // name: that check looks at its directory listing while the listing
        // may still be loading, and then asks in a message box of its own.
        d->setDirectory(dir.path());
        // This is the object name of the input line inside Qt's own file dialog, so the lookup
        // depends on the dialog not being a native one.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(target);
        // QFileDialog declares done() as protected, so it is called through QDialog, where it is
        // public.
        static_cast<QDialog*>(d)->done(QDialog::Accepted);
    });
    // A value that is neither the target nor null shows that the path is overwritten, whether the
    // dialog is accepted or cancelled.
    QString path = QStringLiteral("old");
    EXPECT_TRUE(BrowseForFolder(path, QStringLiteral("选择保存文件夹"), nullptr));
    EXPECT_EQ(path, target);
    EXPECT_EQ(title, QStringLiteral("选择保存文件夹"));

    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    path = QStringLiteral("old");
    EXPECT_FALSE(BrowseForFolder(path, QString(), nullptr));
    // Cancelling has to give a null path; isNull() is stricter than a test for emptiness, and the
    // old value must not remain.
    EXPECT_TRUE(path.isNull());
    // No title was passed this time, so the dialog must show the default caption.
    EXPECT_EQ(title, QStringLiteral("选择文件夹："));
}

} // namespace
