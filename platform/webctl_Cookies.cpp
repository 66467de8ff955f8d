#include "platform/webctl_Cookies.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <vector>

namespace webctl {

namespace {

const QString kProbeHost = QStringLiteral("clearing.corvane.invalid");
const QByteArray kProbeName = QByteArrayLiteral("corvane_clearing");

// A probe not answered within this time was lost with the old context (its
// notice had not arrived when the store's listener moved to the fresh one).
constexpr int kProbeAnswerMs = 1000;
// When the fresh context has not been seen by then, the copy is put back all
// the same: into a store that still holds the cookies that changes nothing.
constexpr qint64 kClearingLimitMs = 30000;
// Restored cookies not reported back by then were refused by the engine.
constexpr int kRestoreLimitMs = 5000;

// A cookie's identity in the store: name, domain, path.
QByteArray cookieKey(const QNetworkCookie& c)
{
    return c.name() + '\n' + c.domain().toUtf8() + '\n' + c.path().toUtf8();
}

// The cookie as it goes back into a store, with the address it is set for.
// A domain with a leading dot is a domain cookie; any other names the one
// host the cookie is for, and the cookie goes back without a Domain attribute
// so that it stays that host's alone.
std::pair<QNetworkCookie, QUrl> cookieToRestore(const QNetworkCookie& kept)
{
    QNetworkCookie c = kept;
    QString host = kept.domain();
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    else
        c.setDomain(QString());
    QUrl origin;
    origin.setScheme(kept.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(QStringLiteral("/"));
    return {c, origin};
}

class CookieKeeper : public QObject {
public:
    explicit CookieKeeper(QWebEngineProfile* profile)
        : QObject(profile), m_profile(profile), m_store(profile->cookieStore())
    {
        setObjectName(QStringLiteral("webctl-cookie-keeper"));
        connect(m_store, &QWebEngineCookieStore::cookieAdded, this, &CookieKeeper::onAdded);
        connect(m_store, &QWebEngineCookieStore::cookieRemoved, this, &CookieKeeper::onRemoved);
        m_probeTimer.setSingleShot(true);
        connect(&m_probeTimer, &QTimer::timeout, this, [this] {
            if (m_clock.elapsed() > kClearingLimitMs)
                restore();
            else
                sendProbe();
        });
        m_restoreTimer.setSingleShot(true);
        m_restoreTimer.setInterval(kRestoreLimitMs);
        connect(&m_restoreTimer, &QTimer::timeout, this, &CookieKeeper::finish);
        m_store->loadAllCookies();
    }

    static CookieKeeper* of(QWebEngineProfile* profile)
    {
        if (auto* k = profile->findChild<CookieKeeper*>(QStringLiteral("webctl-cookie-keeper"),
                                                         Qt::FindDirectChildrenOnly))
            return k;
        return new CookieKeeper(profile);
    }

    void clearCache(bool keepCookies, std::function<void()> done)
    {
        if (done)
            m_waiting.push_back(std::move(done));
        if (m_phase != Phase::Idle) {
            // The engine may have taken the fresh context already: this
            // request is served by a clearing of its own afterwards.
            m_again = true;
            m_againKeep = m_againKeep || keepCookies;
            return;
        }
        begin(keepCookies);
    }

    void deleteAll()
    {
        m_kept.clear();
        m_awaited.clear();
        m_store->deleteAllCookies();
        // The deletion takes the probe along: probing on, the next probe is
        // seen as a replacement in the old store (the deletion removed the
        // previous one) and as a bare addition in the fresh one, as always.
        if (m_phase == Phase::Probing) {
            m_probeTimer.stop();
            sendProbe();
        } else if (m_phase == Phase::Restoring) {
            finish();
        }
    }

private:
    enum class Phase { Idle, Probing, Restoring };

    void begin(bool keepCookies)
    {
        m_phase = Phase::Probing;
        m_keep = keepCookies;
        m_serial = -1;
        m_clock.start();
        // The first probe is on its way to the old store before the clearing
        // is asked for, so it lands there.
        sendProbe();
        m_profile->clearHttpCache();
    }

    QNetworkCookie probe(int serial) const
    {
        QNetworkCookie c(kProbeName, QByteArray::number(serial));
        c.setPath(QStringLiteral("/"));
        return c;
    }
    static QUrl probeOrigin() { return QUrl(QStringLiteral("http://") + kProbeHost + QStringLiteral("/")); }
    static bool isProbe(const QNetworkCookie& c) { return c.domain() == kProbeHost; }

    void sendProbe()
    {
        ++m_serial;
        m_replaced = false;
        m_store->setCookie(probe(m_serial), probeOrigin());
        m_probeTimer.start(kProbeAnswerMs);
    }

    void onAdded(const QNetworkCookie& c)
    {
        if (!isProbe(c)) {
            m_kept.insert(cookieKey(c), c);
            if (m_awaited.remove(cookieKey(c)) && m_awaited.isEmpty() && m_phase == Phase::Restoring)
                finish();
            return;
        }
        if (m_phase != Phase::Probing || c.value() != QByteArray::number(m_serial))
            return;
        m_probeTimer.stop();
        const bool oldStore = m_serial == 0 || m_replaced;
        if (!oldStore || m_clock.elapsed() > kClearingLimitMs) {
            restore();
            return;
        }
        // Quick probes while the engine empties its cache, so that the
        // fresh context goes without the cookies only briefly; slower ones
        // when the emptying takes long.
        m_probeTimer.start(m_serial < 200 ? 1 : 20);
    }

    void onRemoved(const QNetworkCookie& c)
    {
        if (!isProbe(c)) {
            m_kept.remove(cookieKey(c));
            return;
        }
        bool ok = false;
        const int serial = c.value().toInt(&ok);
        if (m_phase == Phase::Probing && ok && serial < m_serial)
            m_replaced = true;
    }

    void restore()
    {
        m_phase = Phase::Restoring;
        m_store->deleteCookie(probe(m_serial), probeOrigin());
        m_awaited.clear();
        if (!m_keep) {
            // The cookies went with the old context: the copy becomes what
            // the fresh store holds.
            m_kept.clear();
            m_store->loadAllCookies();
        } else {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (const QNetworkCookie& kept : std::as_const(m_kept)) {
                // The store names no host for cookies of IPv6 addresses:
                // there is no telling where they would go back to.
                if ((!kept.isSessionCookie() && kept.expirationDate() <= now) || kept.domain().isEmpty())
                    continue;
                const auto [cookie, origin] = cookieToRestore(kept);
                m_awaited.insert(cookieKey(kept));
                m_store->setCookie(cookie, origin);
            }
        }
        if (m_awaited.isEmpty())
            finish();
        else
            m_restoreTimer.start();
    }

    void finish()
    {
        m_restoreTimer.stop();
        m_awaited.clear();
        m_phase = Phase::Idle;
        if (m_again) {
            m_again = false;
            const bool keep = m_againKeep;
            m_againKeep = false;
            begin(keep);
            return;
        }
        std::vector<std::function<void()>> waiting;
        waiting.swap(m_waiting);
        for (auto& done : waiting)
            done();
    }

    QWebEngineProfile* m_profile;
    QWebEngineCookieStore* m_store;
    // The store's cookies by name, domain and path, as reported.
    QHash<QByteArray, QNetworkCookie> m_kept;

    Phase m_phase = Phase::Idle;
    bool m_keep = false;
    bool m_again = false;
    bool m_againKeep = false;
    int m_serial = -1;
    // A probe older than the latest one was removed since the latest was set.
    bool m_replaced = false;
    QElapsedTimer m_clock;
    QTimer m_probeTimer;
    QTimer m_restoreTimer;
    // Restored cookies the store has not reported back yet.
    QSet<QByteArray> m_awaited;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace

void KeepCookieCopy(QWebEngineProfile* profile)
{
    if (profile)
        CookieKeeper::of(profile);
}

void ClearHttpCache(QWebEngineProfile* profile, bool keepCookies, std::function<void()> done)
{
    CookieKeeper::of(profile)->clearCache(keepCookies, std::move(done));
}

void DeleteAllCookies(QWebEngineProfile* profile)
{
    CookieKeeper::of(profile)->deleteAll();
}

} // namespace webctl
