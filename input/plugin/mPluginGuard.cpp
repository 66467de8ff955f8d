#include "input/plugin/mPluginGuard.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/mPluginFiles.h"
#include "platform/livelock.h"
#include "platform/lockwait.h"
#include "platform/plainfile.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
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
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace pluginguard {

namespace {

const QString kLoading = QStringLiteral("Loading_");
const QString kStalled = QStringLiteral("Stalled_");
const QString kCallsPrefix = QStringLiteral("calls-");
const char* const kLoadLabel = "Plugin Load";
// A call record is one page: anything much larger under its name is no
// record of this program's and is not read.
constexpr qint64 kCallRecordLimit = 64 * 1024;

// ---- The call record ------------------------------------------------------------
//
// One page of a file mapped shared: the system writes its changes to the
// file whatever becomes of the process, so the next start reads the calls
// that were running when it died. Frames hold the plug-in's stored path and
// the call, innermost last; depth counts the calls running (deeper ones than
// the page holds are counted, not named).

constexpr char kMagic[8] = {'C', 'V', 'P', 'G', 'C', 'R', '1', '\0'};
struct Frame {
    char label[48];
    char owner[768];
};
struct CallPage {
    char magic[8];
    uint32_t depth;
    uint32_t reserved;
    Frame frames[5];
};
static_assert(sizeof(CallPage) <= 4096);
constexpr int kFrames = int(sizeof(CallPage::frames) / sizeof(Frame));

void CopyText(char* to, size_t size, const QByteArray& text)
{
    const size_t n = std::min(size - 1, size_t(text.size()));
    std::memcpy(to, text.constData(), n);
    to[n] = '\0';
}

class CallRecord {
public:
    ~CallRecord()
    {
        // A run that ends normally leaves nothing behind.
        if (m_page) {
            ::munmap(m_page, sizeof(CallPage));
            ::unlink(QFile::encodeName(m_path).constData());
        }
    }
    // Made at the first call of the run, on the thread that makes it (the
    // GUI thread); calls of other threads are not recorded.
    bool Ready()
    {
        if (m_page && m_pid != ::getpid()) {
            // A child made by fork: its own record, not its parent's.
            ::munmap(m_page, sizeof(CallPage));
            m_page = nullptr;
            m_failed = false;
        }
        if (m_page)
            return std::this_thread::get_id() == m_thread;
        if (m_failed || appGlobals().gAppPath.isEmpty())
            return false;
        const QString folder = runstate::Folder();
        if (folder.isEmpty()) {
            Fail(QStringLiteral("no run folder"));
            return false;
        }
        m_path = folder + QLatin1Char('/') + kCallsPrefix + QString::number(QCoreApplication::applicationPid());
        // The record is a new file of its own: what stands at the name (an
        // earlier run's record of the same id, or anything put there) is
        // replaced, never opened. Anything but a plain file of a record's
        // size is first set aside beside itself and logged.
        runstate::LookAtRunFile(m_path, false, true, nullptr, kCallRecordLimit);
        const SaveResult made = runfile::Write(m_path, QByteArray(sizeof(CallPage), '\0'));
        if (!made) {
            Fail(made.reason);
            return false;
        }
        const int fd = plainfile::Open(QFile::encodeName(m_path), O_RDWR | O_NOFOLLOW);
        if (fd < 0) {
            Fail(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        void* page = ::mmap(nullptr, sizeof(CallPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (page == MAP_FAILED) {
            Fail(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_page = static_cast<CallPage*>(page);
        std::memcpy(m_page->magic, kMagic, sizeof kMagic);
        m_thread = std::this_thread::get_id();
        m_pid = ::getpid();
        return true;
    }
    void Push(const QString& owner, const char* label)
    {
        const uint32_t depth = m_page->depth;
        if (depth < uint32_t(kFrames)) {
            Frame& f = m_page->frames[depth];
            CopyText(f.label, sizeof f.label, QByteArray(label));
            CopyText(f.owner, sizeof f.owner, owner.toUtf8());
        }
        // The frame is complete before the count says it is there.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        m_page->depth = depth + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    void Pop()
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (m_page->depth > 0)
            m_page->depth = m_page->depth - 1;
    }
    QString Path() const { return m_page ? m_path : QString(); }

private:
    void Fail(const QString& why)
    {
        m_failed = true;
        appGlobals().gErrorLog.AddLog(
            QStringLiteral("Plugin guard\tno record of the calls into plug-ins can be kept (%1 %2); "
                           "a plug-in that crashes after it loaded is not recognised")
                .arg(m_path, why),
            true);
    }

    CallPage* m_page = nullptr;
    QString m_path;
    std::thread::id m_thread;
    pid_t m_pid = 0;
    bool m_failed = false;
};

CallRecord& callRecord()
{
    static CallRecord record;
    return record;
}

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

// The records of the run folder are the run's own files (read and written
// as app/mRunState reads and writes them); the settings file, where no run
// folder can be made and where earlier versions kept records, is read and
// written as settings are.
bool OwnFile(const QString& file) { return file != TarnwickIniPath(); }

// The lines of section PluginGuard of the file: none when it is missing or
// cannot be read. In the run folder anything but a plain file of a sane
// size is set aside beside itself and logged, never read.
QStringList GuardLines(const QString& file)
{
    if (OwnFile(file)) {
        const runfile::Found found = runstate::LookAtRunFile(file, true, true);
        return found.kind == runfile::Kind::Plain ? profile::SectionLinesIn(found.bytes, kSection) : QStringList();
    }
    if (!QFileInfo::exists(file))
        return {};
    cINIFile ini;
    ini.IniFile = file;
    try {
        return ini.ReadSection(kSection).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    } catch (...) {
        return {};
    }
}

// Changes the records of the file; a failure is logged. The browsers of
// one program folder take turns on the records' lock file, as every save
// does, so that none loses another's records.
bool EditRecords(const QString& file, const QList<profile::ProfileEdit>& edits)
{
    SaveResult result;
    if (!OwnFile(file)) {
        result = cINIFile().WriteEdits(edits, file);
    } else {
        const lockwait::SaveTurn turn = lockwait::LockSaves(file);
        if (turn.result != lockwait::SaveLock::Held)
            result = SaveResult::Failed(turn.why);
        else
            result = runstate::EditRunFile(file, edits);
        if (turn.fd >= 0)
            ::close(turn.fd);
    }
    if (!result)
        appGlobals().gErrorLog.AddLog(QStringLiteral("Plugin guard\trecords not written: %1").arg(result.reason), true);
    return result.ok;
}

// Removes records; the section goes with its last key.
void RemoveRecords(const QString& iniPath, const QStringList& keys)
{
    const QStringList lines = GuardLines(iniPath);
    if (lines.isEmpty())
        return; // no file, nothing left
    const bool last = std::all_of(lines.begin(), lines.end(), [&keys](const QString& line) {
        return keys.contains(line.section(QLatin1Char('='), 0, 0).trimmed(), Qt::CaseInsensitive);
    });
    QList<profile::ProfileEdit> edits;
    if (last)
        edits.append({profile::ProfileEdit::DeleteSection, kSection, {}, {}, {}});
    else
        for (const QString& key : keys)
            edits.append({profile::ProfileEdit::DeleteKey, kSection, key, {}, {}});
    EditRecords(iniPath, edits);
}

QString WhyText(Why why, const QString& call)
{
    switch (why) {
    case Why::Stalled:
        return QStringLiteral("它%1时超过 %2 秒没有返回，浏览器失去响应").arg(CallInWords(call)).arg(StallLimitMs() / 1000.0);
    case Why::EndedInCall:
        return QStringLiteral("上次它%1时浏览器异常结束").arg(CallInWords(call));
    case Why::EndedWhileLoading:
        break;
    }
    return QStringLiteral("上次加载它时浏览器异常结束或失去响应");
}

bool IsLoadingCall(const QString& label)
{
    return label == QLatin1String(kLoadLabel) || label == QLatin1String("Plugin Connect");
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
            if (!copy.owner.isEmpty() && !copy.iniPath.isEmpty())
                EditRecords(copy.iniPath,
                            {{profile::ProfileEdit::SetKey, kSection,
                              QStringLiteral("%1%2_%3").arg(kStalled).arg(QCoreApplication::applicationPid()).arg(copy.serial),
                              copy.owner + QLatin1Char('|') + copy.label,
                              {}}});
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
    for (const QString& line : GuardLines(iniPath)) {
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

Records ReadCallRecords(const QString& folder, const std::function<bool(qint64 pid)>& isRunning)
{
    Records out;
    if (folder.isEmpty())
        return out;
    // Whatever stands under a record's name: what is not a record of an
    // ended run (a link, a FIFO, a folder, a file far too large) is set
    // aside and logged when it is looked at, never read.
    const QStringList names = QDir(folder).entryList({kCallsPrefix + QLatin1Char('*')},
                                                     QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool isNumber = false;
        const qint64 pid = name.mid(kCallsPrefix.size()).toLongLong(&isNumber);
        if (!isNumber || isRunning(pid))
            continue;
        const QString file = folder + QLatin1Char('/') + name;
        const runfile::Found found = runstate::LookAtRunFile(file, true, true, nullptr, kCallRecordLimit);
        if (found.kind == runfile::Kind::Missing || found.kind == runfile::Kind::NotPlain
            || found.kind == runfile::Kind::TooLarge)
            continue;
        out.files.append(file);
        CallPage page{};
        if (found.kind != runfile::Kind::Plain || found.bytes.size() < qsizetype(sizeof page))
            continue;
        std::memcpy(&page, found.bytes.constData(), sizeof page);
        if (std::memcmp(page.magic, kMagic, sizeof kMagic) != 0 || page.depth == 0)
            continue;
        const Frame& innermost = page.frames[std::min(page.depth, uint32_t(kFrames)) - 1];
        Record r;
        r.storedPath = QString::fromUtf8(innermost.owner, qsizetype(strnlen(innermost.owner, sizeof innermost.owner)));
        r.call = QString::fromUtf8(innermost.label, qsizetype(strnlen(innermost.label, sizeof innermost.label)));
        r.why = IsLoadingCall(r.call) ? Why::EndedWhileLoading : Why::EndedInCall;
        if (r.why == Why::EndedWhileLoading)
            r.call.clear();
        if (r.storedPath.isEmpty()) {
            appGlobals().gErrorLog.AddLog(
                QStringLiteral("Plugin guard\ta run ended in the call %1 of a plug-in not known").arg(r.call), true);
            continue;
        }
        if (!out.records.contains(r))
            out.records.append(r);
    }
    return out;
}

QString RecordsFile()
{
    const QString folder = runstate::Folder();
    if (!folder.isEmpty())
        return folder + QStringLiteral("/plugin-guard.ini");
    // No run folder: the settings file, as before.
    return appGlobals().gAppPath.isEmpty() ? QString() : TarnwickIniPath();
}

QString CallRecordFile() { return callRecord().Path(); }

QString CallInWords(const QString& label)
{
    static const struct {
        const char* label;
        const char* words;
    } calls[] = {
        {"Plugin Load", "加载"},
        {"Plugin Connect", "加载"},
        {"Plugin ActiveWindow", "处理页面切换"},
        {"Plugin ProgramExit", "处理浏览器退出"},
        {"Plugin SendMessage", "处理浏览器发来的消息"},
        {"Plugin ShowOption", "显示它的选项"},
        {"Plugin OnClick", "执行它的菜单命令"},
        {"Plugin Caption", "提供菜单或按钮的标题"},
        {"Plugin Icon", "提供它的图标"},
        {"Plugin SetMenuItem", "设置它的菜单项"},
        {"Plugin Run", "执行它的命令"},
        {"Plugin Window", "提供它的工具栏"},
        {"Plugin GetBandInfo", "提供它的工具栏的大小"},
        {"Plugin Show", "显示或隐藏它的窗口"},
        {"Plugin SetParent", "放入侧边栏"},
        {"Plugin Resize", "调整它的窗口大小"},
    };
    for (const auto& c : calls)
        if (label == QLatin1String(c.label))
            return QString::fromUtf8(c.words);
    return QStringLiteral("运行");
}

QString DisabledMessage(const QList<Disabled>& disabled)
{
    QString text = QStringLiteral("以下插件已被禁用：\r\n");
    for (const Disabled& d : disabled)
        text += QStringLiteral("\r\n“%1”（%2）：%3。")
                    .arg(d.name, QDir::toNativeSeparators(PluginResolvedPath(d.storedPath, appGlobals().gAppPath)),
                         WhyText(d.why, d.call));
    return text + QStringLiteral("\r\n\r\n确认插件正常后，可在“选项 - 插件”中重新启用。");
}

QString DisabledLogLine(const Disabled& d)
{
    QString why;
    switch (d.why) {
    case Why::Stalled:
        why = QStringLiteral("its call %1 held the browser").arg(d.call);
        break;
    case Why::EndedInCall:
        why = QStringLiteral("the last run ended in its call %1").arg(d.call);
        break;
    case Why::EndedWhileLoading:
        why = QStringLiteral("the last run ended while loading it");
        break;
    }
    return QStringLiteral("Plugin disabled\t%1 (%2): %3").arg(d.name, d.storedPath, why);
}

QList<Disabled> DisableFailedPlugins()
{
    const QString iniPath = TarnwickIniPath();
    const QString recordsFile = RecordsFile();
    const qint64 self = QCoreApplication::applicationPid();
    // At start this process has loaded nothing: a record with its id is an
    // earlier run's whose id came round again.
    const auto isRunning = [self](qint64 pid) { return pid != self && BrowserRunning(pid); };
    const Records calls = ReadCallRecords(runstate::Folder(), isRunning);
    const Records kept = recordsFile.isEmpty() ? Records{} : ReadRecords(recordsFile, isRunning);
    // What earlier versions recorded in the settings file.
    const Records old = recordsFile == iniPath ? Records{} : ReadRecords(iniPath, isRunning);
    if (calls.files.isEmpty() && kept.keys.isEmpty() && old.keys.isEmpty())
        return {};
    const PluginListSection list = ReadPluginListSection(iniPath);
    cINIFile ini;
    ini.IniFile = iniPath;
    QList<Disabled> out;
    bool written = true;
    // A stalled call names what went wrong more exactly than a run that
    // ended: it goes first.
    QList<Record> records = kept.records + old.records + calls.records;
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
    // every start finds them again (and keeps the plug-ins off).
    if (written) {
        if (!kept.keys.isEmpty())
            RemoveRecords(recordsFile, kept.keys);
        if (!old.keys.isEmpty())
            RemoveRecords(iniPath, old.keys);
        for (const QString& file : calls.files)
            QFile::remove(file);
    } else {
        appGlobals().gErrorLog.AddLog(QStringLiteral("Plugin disabled\tthe plug-in list could not be written: %1")
                                          .arg(iniPath),
                                      true);
    }
    return out;
}

bool DisabledAtStart(const QString& storedPath) { return disabledAtStart().contains(storedPath); }

LoadingScope::LoadingScope(const QString& storedPath)
    : m_key(kLoading + QString::number(QCoreApplication::applicationPid())), m_recorded(false)
{
    loadingNow() = storedPath;
    if (appGlobals().gAppPath.isEmpty()) {
        m_key.clear(); // no program folder, nothing to record for
        return;
    }
    if (callRecord().Ready()) {
        callRecord().Push(storedPath, kLoadLabel);
        m_recorded = true;
        m_key.clear();
        return;
    }
    if (!EditRecords(RecordsFile(), {{profile::ProfileEdit::SetKey, kSection, m_key, storedPath, {}}}))
        appGlobals().gErrorLog.AddLog(QStringLiteral("Plugin\tloading %1 could not be recorded").arg(storedPath), true);
}

LoadingScope::~LoadingScope()
{
    loadingNow().clear();
    if (m_recorded)
        callRecord().Pop();
    if (!m_key.isEmpty())
        RemoveRecords(RecordsFile(), {m_key});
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
    : m_recorded(callRecord().Ready())
{
    if (m_recorded)
        callRecord().Push(owner, label);
    Watch& w = watch();
    const QString iniPath = RecordsFile();
    std::lock_guard lock(w.mutex);
    m_serial = w.nextSerial++;
    w.calls.push_back({m_serial, owner, QString::fromLatin1(label), iniPath, NowMs(), false});
    if (!w.thread.joinable())
        w.thread = std::thread([&w] { w.Run(); });
}

CallScope::~CallScope()
{
    if (m_recorded)
        callRecord().Pop();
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
