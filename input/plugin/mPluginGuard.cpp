#include "input/plugin/mPluginGuard.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/mPluginFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pluginguard {

namespace {

const QString kLoading = QStringLiteral("Loading_");
const QString kStalled = QStringLiteral("Stalled_");

std::atomic<int>& stallLimit()
{
    static std::atomic<int> limit{[] {
        bool ok = false;
        const int fromEnv = qEnvironmentVariableIntValue("CORVANE_PLUGIN_STALL_MS", &ok);
        return ok && fromEnv > 0 ? fromEnv : kStallLimitMs;
    }()};
    return limit;
}

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString ExePath(qint64 pid)
{
    QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // A program file replaced while it runs (an update) reads "... (deleted)".
    exe.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    return exe;
}

QSet<QString>& disabledAtStart()
{
    static QSet<QString> set;
    return set;
}

QString& loadingNow()
{
    static QString path;
    return path;
}

QHash<QString, QString>& libraries()
{
    static QHash<QString, QString> map; // canonical library path -> stored path
    return map;
}

// Removes records; the section goes with its last key.
void RemoveRecords(const QString& iniPath, const QStringList& keys)
{
    cINIFile ini;
    ini.IniFile = iniPath;
    for (const QString& key : keys)
        ini.DeleteKey(kSection, key);
    try {
        if (ini.ReadSection(kSection).trimmed().isEmpty())
            ini.DeleteSection(kSection);
    } catch (...) {
        // No file, nothing left.
    }
}

QString WhyText(Why why, const QString& call)
{
    if (why == Why::Stalled)
        return QStringLiteral("它的调用“%1”超过 %2 秒没有返回，浏览器失去响应").arg(call).arg(StallLimitMs() / 1000.0);
    return QStringLiteral("上次加载它时浏览器异常结束或失去响应");
}

// ---- The watchdog ---------------------------------------------------------------

struct Watch {
    struct Call {
        quint64 serial;
        QString owner;
        QString label;
        QString iniPath;
        qint64 startedMs;
        bool reported;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Call> calls;
    std::atomic<qint64> lastBeatMs{0};
    std::thread thread;
    bool stopping = false;
    quint64 nextSerial = 1;
    QSet<quint64> stalled;

    ~Watch()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void Run()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            const int limit = StallLimitMs();
            wake.wait_for(lock, std::chrono::milliseconds(std::clamp(limit / 4, 20, 500)));
            if (stopping || calls.empty())
                continue;
            // A beat handled by the GUI thread shows that it still turns an
            // event loop (a plug-in's dialog may run one inside its call).
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [this] { lastBeatMs = NowMs(); }, Qt::QueuedConnection);
            Call& c = calls.back();
            const qint64 held = NowMs() - std::max(c.startedMs, lastBeatMs.load());
            if (held <= limit || c.reported)
                continue;
            c.reported = true;
            stalled.insert(c.serial);
            const Call copy = c;
            lock.unlock();
            if (!copy.owner.isEmpty() && !copy.iniPath.startsWith(QLatin1String("tarnwick.ini"))) {
                cINIFile ini;
                ini.IniFile = copy.iniPath;
                ini.WriteKey(kSection,
                             QStringLiteral("%1%2_%3").arg(kStalled).arg(QCoreApplication::applicationPid()).arg(copy.serial),
                             copy.owner + QLatin1Char('|') + copy.label);
            }
            lock.lock();
        }
    }
};

Watch& watch()
{
    static Watch w;
    return w;
}

} // namespace

int StallLimitMs() { return stallLimit().load(); }
void SetStallLimitMs(int ms) { stallLimit() = ms; }

bool BrowserRunning(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    const QString exe = ExePath(pid);
    return !exe.isEmpty() && exe == ExePath(QCoreApplication::applicationPid());
}

Records ReadRecords(const QString& iniPath, const std::function<bool(qint64 pid)>& isRunning)
{
    Records out;
    if (!QFileInfo::exists(iniPath))
        return out;
    cINIFile ini;
    ini.IniFile = iniPath;
    QString section;
    try {
        section = ini.ReadSection(kSection);
    } catch (...) {
        return out;
    }
    for (const QString& line : section.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const bool loading = key.startsWith(kLoading, Qt::CaseInsensitive);
        const bool stalled = key.startsWith(kStalled, Qt::CaseInsensitive);
        if (!loading && !stalled)
            continue;
        bool isNumber = false;
        const qint64 pid = key.mid(loading ? kLoading.size() : kStalled.size()).section(QLatin1Char('_'), 0, 0).toLongLong(&isNumber);
        if (!isNumber || isRunning(pid))
            continue;
        out.keys.append(key);
        Record r;
        if (loading) {
            r.storedPath = value;
        } else {
            const qsizetype bar = value.lastIndexOf(QLatin1Char('|'));
            r.why = Why::Stalled;
            r.storedPath = bar < 0 ? value : value.left(bar);
            r.call = bar < 0 ? QString() : value.mid(bar + 1);
        }
        if (!r.storedPath.isEmpty() && !out.records.contains(r))
            out.records.append(r);
    }
    return out;
}

QString DisabledMessage(const QList<Disabled>& disabled)
{
    QString text = QStringLiteral("以下插件已被禁用：\r\n");
    for (const Disabled& d : disabled)
        text += QStringLiteral("\r\n“%1”（%2）：%3。").arg(d.name, d.storedPath, WhyText(d.why, d.call));
    return text + QStringLiteral("\r\n\r\n确认插件正常后，可在“选项 - 插件”中重新启用。");
}

QString DisabledLogLine(const Disabled& d)
{
    return QStringLiteral("Plugin disabled\t%1 (%2): %3")
        .arg(d.name, d.storedPath,
             d.why == Why::Stalled ? QStringLiteral("its call %1 held the browser").arg(d.call)
                                   : QStringLiteral("the last run ended while loading it"));
}

QList<Disabled> DisableFailedPlugins()
{
    const QString iniPath = TarnwickIniPath();
    const qint64 self = QCoreApplication::applicationPid();
    // At start this process has loaded nothing: a record with its id is an
    // earlier run's whose id came round again.
    const Records found = ReadRecords(iniPath, [self](qint64 pid) { return pid != self && BrowserRunning(pid); });
    if (found.keys.isEmpty())
        return {};
    const PluginListSection list = ReadPluginListSection(iniPath);
    cINIFile ini;
    ini.IniFile = iniPath;
    QList<Disabled> out;
    bool written = true;
    // A stalled call names what went wrong more exactly than a load that
    // did not end: it goes first.
    QList<Record> records = found.records;
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.why == Why::Stalled && b.why != Why::Stalled; });
    for (const Record& r : records) {
        if (disabledAtStart().contains(r.storedPath))
            continue; // one reason per plug-in is enough
        for (qsizetype i = 0; i < list.entries.size(); ++i) {
            const PluginListEntry& entry = list.entries.at(i);
            if (entry.storedPath != r.storedPath || !entry.enabled)
                continue;
            written = ini.WriteKey(QStringLiteral("Plugin"), QStringLiteral("Enabled_%1").arg(i + 1), QStringLiteral("0"))
                && written;
            const std::optional<PluginDescription> description =
                ReadPluginDescription(PluginResolvedPath(r.storedPath, appGlobals().gAppPath));
            Disabled d{description && !description->name.isEmpty() ? description->name
                                                                    : QFileInfo(r.storedPath).fileName(),
                       r.storedPath, r.why, r.call};
            disabledAtStart().insert(r.storedPath);
            appGlobals().gErrorLog.AddLog(DisabledLogLine(d), true);
            out.append(d);
            break;
        }
    }
    // The records go once the list holds the plug-ins disabled; until then
    // the next start finds them again.
    if (written) {
        RemoveRecords(iniPath, found.keys);
    } else {
        appGlobals().gErrorLog.AddLog(QStringLiteral("Plugin disabled\tthe plug-in list could not be written: %1")
                                          .arg(iniPath),
                                      true);
    }
    return out;
}

bool DisabledAtStart(const QString& storedPath) { return disabledAtStart().contains(storedPath); }

LoadingScope::LoadingScope(const QString& storedPath)
    : m_key(kLoading + QString::number(QCoreApplication::applicationPid()))
{
    loadingNow() = storedPath;
    if (appGlobals().gAppPath.isEmpty()) {
        m_key.clear(); // no program folder, no settings to write to
        return;
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    if (!ini.WriteKey(kSection, m_key, storedPath))
        appGlobals().gErrorLog.AddLog(QStringLiteral("Plugin\tloading %1 could not be recorded").arg(storedPath), true);
}

LoadingScope::~LoadingScope()
{
    loadingNow().clear();
    if (!m_key.isEmpty())
        RemoveRecords(TarnwickIniPath(), {m_key});
}

QString LoadingNow() { return loadingNow(); }

QString OwnerOf(const void* object)
{
    if (!object)
        return QString();
    // The first word of an object with virtual functions points into the
    // virtual table of its class, which lies in the library that made it.
    const void* table = *static_cast<const void* const*>(object);
    Dl_info info{};
    if (!::dladdr(table, &info) || !info.dli_fname)
        return QString();
    return libraries().value(QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath());
}

void NoteLibrary(const QString& libraryPath, const QString& storedPath)
{
    const QString canonical = QFileInfo(libraryPath).canonicalFilePath();
    if (!canonical.isEmpty())
        libraries().insert(canonical, storedPath);
}

CallScope::CallScope(const QString& owner, const char* label)
{
    Watch& w = watch();
    const QString iniPath = TarnwickIniPath();
    std::lock_guard lock(w.mutex);
    m_serial = w.nextSerial++;
    w.calls.push_back({m_serial, owner, QString::fromLatin1(label), iniPath, NowMs(), false});
    if (!w.thread.joinable())
        w.thread = std::thread([&w] { w.Run(); });
}

CallScope::~CallScope()
{
    Watch& w = watch();
    Watch::Call done{};
    {
        std::lock_guard lock(w.mutex);
        const auto at = std::find_if(w.calls.begin(), w.calls.end(), [this](const Watch::Call& c) { return c.serial == m_serial; });
        if (at == w.calls.end())
            return;
        done = *at;
        w.calls.erase(at);
    }
    if (!done.reported)
        return;
    const QString what = QStringLiteral("Plugin call\t%1 held the browser over %2 ms").arg(done.label).arg(StallLimitMs());
    appGlobals().gErrorLog.AddLog(done.owner.isEmpty()
                                      ? what + QStringLiteral("; its plug-in is not known")
                                      : what + QStringLiteral("; %1 is disabled at the next start").arg(done.owner),
                                  true);
}

bool CallScope::Stalled() const
{
    Watch& w = watch();
    std::lock_guard lock(w.mutex);
    return w.stalled.contains(m_serial);
}

} // namespace pluginguard
