// The page window's site icon: after a download of the page the cached icon
// of its host is checked, a due fetch is handed to the icon fetcher Favgrab
// at the next tick of Timer1, and the tab shows the cached icon or the plain
// page icon.
#include "pagehost/frmBrowser.h"

#include "app/AppGlobals.h"
#include "app/mSystemUtil.h"
#include "app/mSkipStep.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/mSiteIcons.h"
#include "platform/plainfile.h"
#include "platform/shell.h"
#include "platform/webctl_Proxy.h"
#include "uikit/cButton.h"
#include "uikit/mIconHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using namespace webctl;

namespace {

// Frame-agent operation: rel and href of every direct LINK child of the
// document's heads, in document order (at most 64). Data only.
constexpr auto kIconLinksOp = "pagehost.iconLinks";

// The folder name is put straight behind gAppPath, so that path has to end with its separator.
QString iconFolder() { return appGlobals().gAppPath + QStringLiteral("Favicon"); }

QString favgrabPath() { return appGlobals().gAppPath + QStringLiteral("Favgrab"); }

// The plain page icon, read once and shared by every tab that shows it.
gdi::PictureRef defaultPageIcon()
{
    // A load that fails leaves the reference empty, so the next caller tries again; once an icon
    // is held it is not read a second time.
    static gdi::PictureRef icon;
    if (!icon) {
        const QImage img = LoadResourceIconPicture(102, QString()).pixmap(16, 16).toImage();
        if (!img.isNull())
            icon = gdi::PictureFromIcon(img);
    }
    return icon;
}

// The icon fetches under way in this program, by host.
pagehost::IconFetches& iconFetches()
{
    // One table serves every page window, since pages of one host may be open in several of them.
    // Timer1_Timer enters a host with Begin and takes it out with End.
    static pagehost::IconFetches fetches;
    return fetches;
}

// Started at its first use and shared, so that all times handed to Begin are milliseconds from one
// origin.
const QElapsedTimer& fetchClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

} // namespace

void frmBrowser::RegisterIconOperations()
{
    // The initialiser of a static local runs once in the process, so calling this method again
    // does not register the operation a second time.
    static const bool registered = [] {
        FrameAgent::registerOperation(
            QLatin1String(kIconLinksOp),
            QStringLiteral("function() { var out = []; var heads = document.getElementsByTagName('HEAD');"
                           " for (var i = 0; i < heads.length; ++i) { var kids = heads[i].childNodes;"
                           "  for (var j = 0; j < kids.length && out.length < 64; ++j) { var n = kids[j];"
                           "   if (String(n.nodeName).toUpperCase() !== 'LINK') continue;"
                           "   out.push([String(n.getAttribute('rel') || ''), String(n.getAttribute('href') || '')]); } }"
                           " return out; }"));
        return true;
    }();
    Q_UNUSED(registered);
}

// Decides whether the host's icon file is due for a fetch and only notes the page's address;
// Timer1_Timer does the fetching. The tab is then drawn from what the cache holds now, and
// ShowFetchedSiteIcon redraws it when a fetch succeeds.
void frmBrowser::webMe_DownloadComplete()
{
    if (!mLoaded || !m_webMe)
        return;
    const QString label = QStringLiteral("webMe_DownloadComplete");
    const QString folder = iconFolder();
    // The hosts visited are the user's alone.
    if (!plainfile::MakePrivateFolder(folder))
        logFailure(label, QStringLiteral("the folder %1 cannot be made").arg(folder));
    // Without the fetcher's program file no fetch is noted, but the tab below still gets a cached
    // or plain icon.
    if (QFileInfo::exists(favgrabPath())) {
        QString location = m_webMe->LocationURL();
        const QString file = folder + QLatin1Char('/') + GetUrlHost(location, false) + QStringLiteral(".ico");
        bool due = true;
        try {
            const QFileInfo info(file);
            const bool exists = info.exists();
            const int count = exists ? CountIconFileImages(file) : 0;
            // A file with no image in it is deleted so that it is not taken for a cached icon
            // later. A failed deletion is logged and the check goes on.
            if (exists && count <= 0 && !QFile::remove(file))
                logFailure(label, QStringLiteral("the invalid icon file %1 cannot be deleted").arg(file));
            // Age in days as a fraction: 129600000 ms, or 36 hours, gives 1.5.
            const double age = exists ? info.lastModified().msecsTo(QDateTime::currentDateTime()) / 86400000.0 : 0;
            due = pagehost::IconFetchDue(exists, count, age);
        } catch (...) {
            logFailure(label, CurrentFailure().description);
            // When the check itself fails the icon counts as due, so a file that cannot be
            // examined does not block its renewal.
            due = true;
        }
        if (due) {
            const QString address = m_webMe->LocationURL();
            if (pagehost::IconFetchAllowed(address, m_pageTitle)) {
                // A second download before the next tick overwrites this address, so one tick
                // fetches for the latest page only.
                m_iconPageAddress = address;
                m_iconFetchPending = true;
            }
        }
    }
    try {
        SetTabSiteIcon();
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("SetTabSiteIcon"), QString::fromLocal8Bit(e.what()));
    }
}

// Takes the address noted by webMe_DownloadComplete, looks for the page's icon link and starts
// Favgrab with both. The steps after FindIconLink run in callbacks, so they work on copies of page
// and host and not on the members, which may have changed by then.
void frmBrowser::Timer1_Timer()
{
    if (!m_iconFetchPending)
        return;
    // Cleared before the tests below, so that a request turned down by one of them is not tried
    // again at every tick.
    m_iconFetchPending = false;
    // A page that finishes several downloads in a row at the same address is fetched for once.
    if (m_iconPageAddress == m_lastFetchAddress)
        return;
    m_lastFetchAddress = m_iconPageAddress;
    const QString page = m_iconPageAddress;
    QString address = page;
    const QString host = GetUrlHost(address, false);
    // A fetch for the same host is under way: its icon file serves this page.
    if (!iconFetches().Begin(host, fetchClock().elapsed()))
        return;
    // The window may be closed before the link is found; the guarded pointer then reads null, and
    // the fetch still goes on because only the logging needs the window.
    QPointer<frmBrowser> self(this);
    FindIconLink([self, page, host](const QString& link) {
        const QString icon = pagehost::IconAddressForFetch(link);
        const bool started = shell::StartHidden(
            favgrabPath(), pagehost::FavgrabArguments(webctl::ProxyWayInForce(), page, icon),
            [page, host](int code, const QString& message) {
                // The host is released before the exit code is looked at, so a failed fetch does
                // not keep later ones for this host out.
                iconFetches().End(host);
                if (code != 0)
                    appGlobals().gErrorLog.AddLog(QStringLiteral("Favgrab\t") + page + QLatin1Char('\t') + message, true);
                else
                    ShowFetchedSiteIcon(host);
            });
        // Here Favgrab did not start, so the host entered by Begin is released at this point
        // instead.
        if (!started) {
            iconFetches().End(host);
            if (self)
                self->logFailure(QStringLiteral("Timer1_Timer"), QStringLiteral("Favgrab could not be started"));
        }
    });
}

// Goes through all page slots, not just the window that asked, because Timer1_Timer turns away
// other pages of the same host while a fetch is under way and they wait for the same file.
void frmBrowser::ShowFetchedSiteIcon(const QString& host)
{
    for (const std::shared_ptr<cLBrowser>& slot : mainGlobals().gPages) {
        frmBrowser* page = slot ? slot->webForm.data() : nullptr;
        if (!page || !page->m_webMe)
            continue;
        // The address is read now: a page that has moved to another host since the fetch began is
        // passed over.
        QString address = page->m_webMe->LocationURL();
        if (GetUrlHost(address, false).compare(host, Qt::CaseInsensitive) != 0)
            continue;
        // The file may be a newer one under the same name.
        page->m_lastIconFile.clear();
        // Caught for each page, so that one failure does not keep the icon from the remaining
        // tabs.
        try {
            page->SetTabSiteIcon();
        } catch (const std::exception& e) {
            page->logFailure(QStringLiteral("SetTabSiteIcon"), QString::fromLocal8Bit(e.what()));
        }
    }
}

// Hands the chosen link to the callback. With no control it calls back at once with an empty link,
// so the caller needs no separate path for that case.
void frmBrowser::FindIconLink(std::function<void(const QString&)> found)
{
    if (!m_webMe) {
        found(QString());
        return;
    }
    // Taken before the agent runs, so the links are judged against the page that was asked even if
    // the window navigates meanwhile.
    const QString document = m_webMe->LocationURL();
    m_webMe->RunAgentIn(QString(), QLatin1String(kIconLinksOp), QVariant(),
                        [document, found](const FrameResults& results) {
        QList<QPair<QString, QString>> links;
        for (const FrameResult& r : results) {
            if (!r.answered || !r.error.isEmpty())
                continue;
            for (const QVariant& v : r.value.toList()) {
                const QVariantList pair = v.toList();
                if (pair.size() == 2)
                    links.append({pair.at(0).toString(), pair.at(1).toString()});
            }
            // The first frame that answered without an error settles the list, even an empty one;
            // the links of several frames are not mixed.
            break;
        }
        found(pagehost::ChooseIconLink(links, document));
    });
}

void frmBrowser::SetTabSiteIcon()
{
    QString address = m_webMe ? m_webMe->LocationURL().trimmed() : QString();
    if (address.isEmpty() || address == QLatin1String("about:blank")) {
        m_siteIcon = defaultPageIcon();
    } else {
        m_siteHost = GetUrlHost(address, false);
        const QString file = iconFolder() + QLatin1Char('/') + m_siteHost + QStringLiteral(".ico");
        if (file != m_lastIconFile || !m_siteIcon) {
            if (!QFileInfo::exists(file)) {
                m_siteIcon = defaultPageIcon();
            } else {
                IMainForm* main = mainGlobals().gMainForm;
                const QPixmap picture = main ? main->GetTrueIco(file) : QPixmap();
                m_siteIcon = picture.isNull() ? defaultPageIcon() : gdi::PictureFromIcon(picture.toImage());
                // Remembered only after a picture was really read, so a file that gave none is not
                // recorded as loaded.
                if (!picture.isNull())
                    m_lastIconFile = file;
            }
        }
    }
    // A window without a slot in 1..kMaxPages has no tab to paint, but m_siteIcon is already set
    // and stays with the window.
    if (tagIndex < 1 || tagIndex > kMaxPages)
        return;
    cLBrowser* slot = mainGlobals().gPages[size_t(tagIndex)].get();
    if (!slot || !slot->TabBtn)
        return;
    slot->TabBtn->setImageNormal(m_siteIcon);
    // The address box shows the icon of the current page, so a page in the background must not
    // redraw it.
    if (mainGlobals().gActivePage == tagIndex)
        if (IMainForm* main = mainGlobals().gMainForm)
            main->DrawURLIco();
}
