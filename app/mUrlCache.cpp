/*
 * Clears the engine's browsing data, keeps the offline switch in step between registry and request
 * filter, and asks the user for a folder. ClearUrlCache acts only on the three flags that
 * UrlCacheClearingFor derives from its arguments. SetGlobalOffline writes the registry, then has
 * applyStoredOffline read it back into the filter; GlobalOfflineInForce does that read only if
 * none has happened in this run.
 */
#include "app/mUrlCache.h"
#include "app/OpenSaveDlg.h"

#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/webctl.h"
#include "platform/webctl_Cookies.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QtEndian>

#include <atomic>

namespace {

const QString kInternetSettings =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QString kOfflineValue = QStringLiteral("GlobalUserOffline");

// Whether the stored switch has been put in force in this run.
std::atomic<bool> g_offlineApplied{false};

// Tells the pages' request filter what the store holds now.
void applyStoredOffline()
{
    // The flag is set last, so a caller that finds it true can rely on the filter already holding
    // the stored value.
    webctl::SetWebOffline(IsGlobalOffline());
    g_offlineApplied = true;
}

} // namespace

UrlCacheClearing UrlCacheClearingFor(const QString& pattern, quint32 keepMask)
{
    // The whole pattern is compared, so "cookie:name" counts as any other pattern and selects
    // every kind.
    const bool cookiesOnly = pattern.compare(QStringLiteral("cookie:"), Qt::CaseInsensitive) == 0;
    const bool historyOnly = pattern.compare(QStringLiteral("visited:"), Qt::CaseInsensitive) == 0;
    const bool all = !cookiesOnly && !historyOnly;
    UrlCacheClearing c;
    // "*.*" with COOKIE_CACHE_ENTRY as mask gives content and history but no cookies; "cookie:"
    // with that mask gives nothing.
    c.content = all && !(keepMask & NORMAL_CACHE_ENTRY);
    c.cookies = (all || cookiesOnly) && !(keepMask & COOKIE_CACHE_ENTRY);
    c.history = (all || historyOnly) && !(keepMask & URLHISTORY_CACHE_ENTRY);
    return c;
}

void ClearUrlCache(const QString& pattern, quint32 keepMask, std::function<void()> done)
{
    // When the content is kept, `done` runs before this function returns, so callers must be ready
    // for both timings.
    const UrlCacheClearing what = UrlCacheClearingFor(pattern, keepMask);
    QWebEngineProfile* profile = webctl::WebBrowserControl::defaultProfile();
    if (what.cookies)
        webctl::DeleteAllCookies(profile);
    if (what.history)
        profile->clearAllVisitedLinks();
    // The engine loses the cookies it holds in memory when it empties the
    // cache; they are put back unless they go too.
    if (what.content)
        webctl::ClearHttpCache(profile, !what.cookies, std::move(done));
    else if (done)
        done();
}

bool IsGlobalOffline()
{
    HKEY key = 0;
    if (RegOpenKey(HKEY_CURRENT_USER, kInternetSettings, &key) != ERROR_SUCCESS)
        return false;
    quint8 bytes[4] = {0, 0, 0, 0};
    quint32 size = sizeof bytes;
    const qint32 rc = RegQueryValueEx(key, kOfflineValue, nullptr, bytes, &size);
    RegCloseKey(key);
    // A missing value, or a number other than 1, reads as online.
    return rc == ERROR_SUCCESS && qFromLittleEndian<quint32>(bytes) == 1;
}

void SetGlobalOffline(qint16 offline)
{
    HKEY key = 0;
    // The key is created only when it cannot be opened; if both fail, the switch in force stays as
    // it was.
    if (RegOpenKey(HKEY_CURRENT_USER, kInternetSettings, &key) != ERROR_SUCCESS &&
        RegCreateKey(HKEY_CURRENT_USER, kInternetSettings, &key) != ERROR_SUCCESS)
        return;
    const quint32 value = qToLittleEndian<quint32>(offline ? 1 : 0);
    // Should this write fail, the filter follows what is still stored, not `offline`.
    RegSetValueEx(key, kOfflineValue, REG_DWORD, reinterpret_cast<const quint8*>(&value), 4);
    RegCloseKey(key);
    // The settings changed: what is stored now holds for every request.
    applyStoredOffline();
}

bool GlobalOfflineInForce()
{
    if (!g_offlineApplied)
        applyStoredOffline();
    return webctl::IsWebOffline();
}

bool BrowseForFolder(QString& path, const QString& prompt, QWidget* owner)
{
    const QString title = prompt.isEmpty() ? QStringLiteral("选择文件夹：") : prompt;
    QFileDialog dialog(owner, title, shell::SHGetSpecialFolderPath(shell::CSIDL_DESKTOP));
    PrepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    const QString chosen = dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    // A chosen name that is not an existing folder counts as a cancel, and the caller's earlier
    // path is lost either way.
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) {
        path = QString();
        return false;
    }
    path = QDir::cleanPath(chosen);
    return true;
}
