// Clearing of the engine's browsing data, the offline switch and the
// folder picker.
#include "app/mUrlCache.h"
#include "platform/registry.h"
#include "platform/webctl.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/DialogDriver.h"
#include "support/ScopedEnv.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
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

namespace {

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
    static void putValue(quint32 type, const QByteArray& data)
    {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, settingsKey(), &key), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueEx(key, QStringLiteral("GlobalUserOffline"), type,
                                reinterpret_cast<const quint8*>(data.constData()), quint32(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static QByteArray stored()
    {
        HKEY key = 0;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, settingsKey(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        quint8 data[16];
        quint32 size = sizeof data, type = 0;
        const qint32 rc = RegQueryValueEx(key, QStringLiteral("GlobalUserOffline"), &type, data, &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_DWORD)
            return "<no number>";
        return QByteArray(reinterpret_cast<const char*>(data), int(size));
    }

    QTemporaryDir m_store;
    ScopedEnv m_env;
};

TEST_F(OfflineSwitch, StoredAsOneOrZeroAndPutInForce)
{
    EXPECT_FALSE(IsGlobalOffline()); // no key yet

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
        EXPECT_EQ(IsGlobalOffline(), c.offline) << c.set;
        EXPECT_EQ(GlobalOfflineInForce(), c.offline) << c.set;
        EXPECT_EQ(webctl::IsWebOffline(), c.offline) << c.set; // what the request filter reads
        EXPECT_EQ(stored().toHex(), c.stored.toHex()) << c.set;
    }
}

TEST_F(OfflineSwitch, OnlyTheNumberOneMeansOffline)
{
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
    SetGlobalOffline(0);
    ASSERT_FALSE(GlobalOfflineInForce());
    const QString hive = m_store.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
    QFile::remove(hive);
    QFile damaged(hive);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a hive\n");
    damaged.close();

    SetGlobalOffline(1);
    EXPECT_FALSE(IsGlobalOffline());
    EXPECT_FALSE(GlobalOfflineInForce());
    EXPECT_FALSE(webctl::IsWebOffline());
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("not a hive\n"));
}

// ------------------------------------------------------ engine browsing data

// Serves /page (never cached) showing /pic.png (cacheable for an hour) and
// counts the requests for the picture.
class PictureServer {
public:
    PictureServer()
    {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int pictureRequests = 0;

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QByteArray path = pending.split(' ').value(1);
        m_pending.remove(socket);
        QByteArray body, type, cache;
        if (path.startsWith("/pic.png")) {
            ++pictureRequests;
            body = m_png;
            type = "image/png";
            cache = "public, max-age=3600";
        } else {
            body = "<html><body><img src=\"/pic.png\"></body></html>";
            type = "text/html";
            cache = "no-store";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nCache-Control: " + cache +
                      "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                      body);
        socket->disconnectFromHost();
    }
    QTcpServer m_server;
    QByteArray m_png;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

class EngineData : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pages' profile, which ClearUrlCache works on.
        m_profile = webctl::WebBrowserControl::defaultProfile();
        ASSERT_TRUE(m_profile->isOffTheRecord());
    }

    bool load(QWebEnginePage& page, const QUrl& url)
    {
        QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        return finished.wait(60000) && finished.first().first().toBool();
    }

    static bool hasCookie(const QSignalSpy& spy, const QByteArray& name)
    {
        for (const QList<QVariant>& args : spy)
            if (args.first().value<QNetworkCookie>().name() == name)
                return true;
        return false;
    }

    QWebEngineProfile* m_profile = nullptr;
};

TEST_F(EngineData, CookiesGoOnlyWhenAskedFor)
{
    // The cookie store starts working once the profile has a page.
    QWebEnginePage page(m_profile);
    ASSERT_TRUE(load(page, QUrl(QStringLiteral("about:blank"))));
    QWebEngineCookieStore* store = m_profile->cookieStore();
    QSignalSpy added(store, &QWebEngineCookieStore::cookieAdded);
    QSignalSpy removed(store, &QWebEngineCookieStore::cookieRemoved);
    const QUrl origin(QStringLiteral("http://127.0.0.1/"));
    QNetworkCookie cookie("corvane_session", "1");
    cookie.setPath(QStringLiteral("/"));
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    store->setCookie(cookie, origin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasCookie(added, "corvane_session"); }, 60000));

    // Clearing the temporary files keeps the cookies. A marker cookie deleted
    // afterwards shows that the store has handled the clearing.
    ClearUrlCache(QStringLiteral("*.*"), COOKIE_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY);
    QNetworkCookie marker("corvane_marker", "1");
    marker.setPath(QStringLiteral("/"));
    store->setCookie(marker, origin);
    store->deleteCookie(marker, origin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasCookie(removed, "corvane_marker"); }, 60000));
    EXPECT_FALSE(hasCookie(removed, "corvane_session"));

    ClearUrlCache(QStringLiteral("cookie:"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasCookie(removed, "corvane_session"); }, 60000));
}

TEST_F(EngineData, CachedContentIsFetchedAgainAfterClearing)
{
    PictureServer server;
    ASSERT_TRUE(server.listen());
    QWebEnginePage page(m_profile);
    ASSERT_TRUE(load(page, server.url(QStringLiteral("/page?1"))));
    ASSERT_EQ(server.pictureRequests, 1);
    ASSERT_TRUE(load(page, server.url(QStringLiteral("/page?2"))));
    ASSERT_EQ(server.pictureRequests, 1) << "the picture should come from the cache";

    // Clearing the cookies alone leaves the cached content.
    ClearUrlCache(QStringLiteral("cookie:"), 0);
    ASSERT_TRUE(load(page, server.url(QStringLiteral("/page?3"))));
    EXPECT_EQ(server.pictureRequests, 1);

    // The engine empties its cache in the background: pages loaded after that
    // fetch the picture again.
    ClearUrlCache(QStringLiteral("*.*"), COOKIE_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY);
    int n = 4;
    const bool fetchedAgain = QTest::qWaitFor(
        [&] { return load(page, server.url(QStringLiteral("/page?%1").arg(n++))) && server.pictureRequests > 1; },
        60000);
    EXPECT_TRUE(fetchedAgain);
}

// ------------------------------------------------------------ folder picker

TEST(FolderPicker, ChosenFolderOrNullPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("保存"));
    ASSERT_TRUE(QDir().mkpath(target));

    QString title;
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        d->setDirectory(dir.path());
        d->selectFile(target);
        static_cast<QDialog*>(d)->accept(); // QFileDialog::accept is protected
    });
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
    EXPECT_TRUE(path.isNull());
    EXPECT_EQ(title, QStringLiteral("Select a folder:"));
}

} // namespace
