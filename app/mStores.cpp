#include "app/mStores.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mRunState.h"
#include "platform/plainfile.h"
#include "platform/storage.h"
#include "platform/toldonce.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <cctype>
#include <cstring>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storage;

namespace {

// Far beyond any list the program stores in one stream (its largest, the
// URL filter or the collection board, take a few megabytes at most).
constexpr qint64 kSaneStreamBytes = qint64(64) << 20;

} // namespace

StoreState CompoundFileState(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return StoreState::Fine;
    // A FIFO, a device or a folder in its place holds no lists; nothing
    // below opens it (an open of a FIFO could wait for ever).
    if (plainfile::NotPlain(path))
        return StoreState::Damaged;
    // A stream far larger than any list the program writes is damage (or
    // not ours): the file is set aside by its directory alone, before
    // anything reads it into memory or writes all of it back.
    const int64_t largest = LargestStreamSize(path);
    if (largest > kSaneStreamBytes)
        return StoreState::Damaged;
    // Within the start's session the open is the one the loads share.
    std::shared_ptr<IStorage> root;
    const HRESULT hr = OpenStorageFile(path, &root);
    root.reset();
    if (SUCCEEDED(hr))
        return StoreState::Fine;
    if (hr == STG_E_INVALIDHEADER || hr == STG_E_DOCFILECORRUPT)
        return StoreState::Damaged;
    // Held by another process, locked, or not ours to write.
    return StoreState::Held;
}

StoreState IniFileState(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return StoreState::Fine;
    if (plainfile::NotPlain(path))
        return StoreState::Damaged;
    // A FIFO put in its place since the look above does not hang the open.
    const int fd = plainfile::Open(QFile::encodeName(path), O_RDONLY);
    if (fd < 0)
        return errno == ENODEV ? StoreState::Damaged : StoreState::Held;
    // Larger than any settings file: damage, found by its size alone
    // before a byte of it is read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size > plainfile::kSettingsFileLimit) {
        ::close(fd);
        return StoreState::Damaged;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return StoreState::Held;
    }
    // Looked at in pieces, as they are read: a large settings file is not
    // copied whole into memory for this. A section header anywhere is a
    // line whose first character but blanks (and the UTF-8 mark) is "[";
    // blanks before it may span lines. A NUL anywhere is damage.
    enum class At { LineStart, Mark1, Mark2, AfterMark, InLine };
    At at = At::LineStart;
    bool header = false;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(piece.data(), piece.size());
        if (n <= 0)
            break;
        const char* bytes = piece.constData();
        if (std::memchr(bytes, 0, size_t(n)))
            return StoreState::Damaged;
        for (qint64 i = 0; i < n && !header; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            switch (at) {
            case At::LineStart:
                if (std::isspace(c))
                    break;
                header = c == '[';
                at = c == 0xEF ? At::Mark1 : At::InLine;
                break;
            case At::Mark1:
            case At::Mark2:
                if (c == (at == At::Mark1 ? 0xBB : 0xBF)) {
                    at = at == At::Mark1 ? At::Mark2 : At::AfterMark;
                    break;
                }
                // No mark: the line goes on with this byte.
                at = c == '\n' ? At::LineStart : At::InLine;
                break;
            case At::AfterMark:
                if (std::isspace(c))
                    break;
                header = c == '[';
                at = At::InLine;
                break;
            case At::InLine:
                if (c == '\n')
                    at = At::LineStart;
                break;
            }
        }
    }
    return header ? StoreState::Fine : StoreState::Damaged;
}

namespace {

// What a refused file was: the words of the log and of its set-aside line.
QString refusedWhat(const QString& path)
{
    if (plainfile::NotPlain(path))
        return QStringLiteral("is not a plain file");
    const QFileInfo info(path);
    if (info.size() > plainfile::kSettingsFileLimit)
        return QStringLiteral("is larger than %1 bytes").arg(plainfile::kSettingsFileLimit);
    return QStringLiteral("cannot be read");
}

QString refusedWhat(const plainfile::Refusal& r)
{
    return r.why == plainfile::ReadResult::TooLarge ? QStringLiteral("is larger than %1 bytes").arg(r.limit)
                                                    : QStringLiteral("is not a plain file");
}

// The refusals told while the start runs and not yet shown, and the
// settings files set aside before the start's own look at the stores.
struct Refusals {
    QMutex mutex;
    QList<plainfile::Refusal> pending;
    QList<SetAsideStore> settingsSetAside;
    bool storesLooked = false;
};

Refusals& refusals()
{
    static Refusals r;
    return r;
}

} // namespace

QList<SetAsideStore> SetAsideDamagedStores(const QDateTime& now)
{
    AppGlobals& a = appGlobals();
    struct Store {
        const char* name;
        bool compound;
    };
    const Store stores[] = {{"Config.dat", true}, {"cboard.dat", true}, {"tarnwick.ini", false}};
    QList<SetAsideStore> out;
    {
        // The settings file the reads before this one moved aside (too
        // large) is told with the rest.
        QMutexLocker lock(&refusals().mutex);
        out = std::exchange(refusals().settingsSetAside, {});
        refusals().storesLooked = true;
    }
    for (const Store& s : stores) {
        const QString name = QLatin1String(s.name);
        const QString path = a.gAppPath + name;
        const StoreState state = s.compound ? CompoundFileState(path) : IniFileState(path);
        if (state != StoreState::Damaged)
            continue;
        const QString target = plainfile::SetAsideName(path, now);
        const QString what = refusedWhat(path);
        // A folder in its place is set aside as a file is.
        if (!QDir().rename(path, target)) {
            a.gErrorLog.AddLog(QStringLiteral("Damaged store\t%1 %2 and cannot be set aside").arg(path, what), true);
            continue;
        }
        a.gErrorLog.AddLog(QStringLiteral("Damaged store\t%1 %2; set aside as %3; a fresh file is started")
                               .arg(path, what, target),
                           true);
        out.append(SetAsideStore{name, target});
    }
    return out;
}

namespace {

QString whatItHolds(const QString& name)
{
    if (name == QLatin1String("Config.dat"))
        return QStringLiteral("网址过滤、页面规则、代理、常用收藏和打开过的页面");
    if (name == QLatin1String("cboard.dat"))
        return QStringLiteral("收集板的内容");
    if (name == QLatin1String("tarnwick.ini"))
        return QStringLiteral("全部设置，本次运行使用默认设置");
    if (name == QLatin1String("searchs.ini"))
        return QStringLiteral("搜索引擎，本次运行使用默认的搜索引擎");
    if (name == QLatin1String("mul.ini"))
        return QStringLiteral("多引擎搜索组");
    if (name.endsWith(QLatin1String(".reg"), Qt::CaseInsensitive))
        return QStringLiteral("注册表中的设置，如浏览器内核版本和默认浏览器的设置");
    return QStringLiteral("其中的设置，本次运行使用默认设置");
}

} // namespace

QString DamagedStoresMessage(const QList<SetAsideStore>& stores)
{
    QString text = QStringLiteral("以下文件已损坏，无法读取：\r\n");
    for (const SetAsideStore& s : stores)
        text += QStringLiteral("\r\n%1（%2）\r\n原文件已保留为：%3\r\n")
                    .arg(s.Name, whatItHolds(s.Name), QDir::toNativeSeparators(s.SetAsideAs));
    text += QStringLiteral("\r\n浏览器已换用新文件，本次运行的设置和列表将保存在新文件中。");
    return text;
}

QString StoreInUseMessage(const QString& file, bool byThisProgram)
{
    const QString holder = byThisProgram ? QStringLiteral("同一文件夹中运行的另一个浏览器") : QStringLiteral("另一个程序");
    const QString close = byThisProgram ? QStringLiteral("请关闭另一个浏览器后重新启动。")
                                        : QStringLiteral("请关闭占用它的程序后重新启动。");
    return QStringLiteral("文件被%1长时间占用：\r\n%2\r\n\r\n"
                          "其中的部分列表（%3）这次没有读取或保存。没有读取的列表在本次运行中不会被覆盖；%4")
        .arg(holder, QDir::toNativeSeparators(file), whatItHolds(QFileInfo(file).fileName()), close);
}

QString SettingsFileUnreadMessage(const QString& file)
{
    return QStringLiteral("设置文件不能读取：\r\n%1\r\n\r\n本次运行使用默认设置。为了不覆盖文件中原有的设置，"
                          "本次运行不把设置写入这个文件，退出时也不写入。请检查这个文件能否读取，然后重新启动浏览器。")
        .arg(QDir::toNativeSeparators(file));
}

namespace {

// Files left unread, under a first line that says why.
QString unreadFilesMessage(const QString& why, const QStringList& paths)
{
    QString text = why + QStringLiteral("\r\n");
    for (const QString& path : paths)
        text += QStringLiteral("\r\n") + QDir::toNativeSeparators(path);
    text += QStringLiteral("\r\n\r\n用到它们的菜单、图标、图片或设置这次会缺少或换成默认的样子。请把它们换成原来的文件。");
    return text;
}

} // namespace

QString NotPlainFilesMessage(const QStringList& paths)
{
    return unreadFilesMessage(QStringLiteral("以下程序文件不是普通文件，没有读取："), paths);
}

QString TooLargeFilesMessage(const QStringList& paths)
{
    return unreadFilesMessage(QStringLiteral("以下文件太大，不像是它应有的内容，没有读取："), paths);
}

void InstallNotPlainFileNotices()
{
    {
        // A start of its own: nothing told yet, the stores not looked at.
        QMutexLocker lock(&refusals().mutex);
        refusals().pending.clear();
        refusals().settingsSetAside.clear();
        refusals().storesLooked = false;
    }
    plainfile::SetNotPrivateSink([](const QString& folder) {
        appGlobals().gErrorLog.AddLog(
            QStringLiteral("Not private\t%1 cannot keep files private (its file system does not keep a file's mode): "
                           "other users may read what is written there; saves take turns on a private lock elsewhere")
                .arg(folder),
            true);
    });
    plainfile::SetRefusalSink([](const plainfile::Refusal& r) {
        AppGlobals& a = appGlobals();
        // By name: once moved aside, neither is there to compare.
        const bool settings = QFileInfo(r.path).absoluteFilePath() == QFileInfo(TarnwickIniPath()).absoluteFilePath();
        if (!r.setAsideAs.isEmpty())
            a.gErrorLog.AddLog(QStringLiteral("Damaged store\t%1 %2; set aside as %3; a fresh file is started")
                                   .arg(r.path, refusedWhat(r), r.setAsideAs),
                               true);
        bool first = false;
        {
            Refusals& told = refusals();
            QMutexLocker lock(&told.mutex);
            if (settings) {
                // The settings file has a road of its own: the start sets it
                // aside as a damaged store and says so.
                if (r.setAsideAs.isEmpty())
                    return;
                if (!told.storesLooked) {
                    told.settingsSetAside.append(SetAsideStore{QFileInfo(r.path).fileName(), r.setAsideAs});
                    return;
                }
            }
            first = told.pending.isEmpty();
            told.pending.append(r);
        }
        if (r.setAsideAs.isEmpty())
            a.gErrorLog.AddLog(r.why == plainfile::ReadResult::TooLarge
                                   ? QStringLiteral("Too large\t%1 %2; left unread").arg(r.path, refusedWhat(r))
                                   : QStringLiteral("Not a plain file\t%1 is not a plain file; left unread").arg(r.path),
                               true);
        QCoreApplication* app = QCoreApplication::instance();
        if (!first || !app)
            return;
        QMetaObject::invokeMethod(
            app,
            [] {
                QList<plainfile::Refusal> pending;
                {
                    QMutexLocker lock(&refusals().mutex);
                    pending = std::exchange(refusals().pending, {});
                }
                QList<SetAsideStore> setAside;
                QStringList notPlain, tooLarge;
                for (const plainfile::Refusal& r : pending) {
                    if (!r.setAsideAs.isEmpty())
                        setAside.append(SetAsideStore{QFileInfo(r.path).fileName(), r.setAsideAs});
                    else if (r.why == plainfile::ReadResult::TooLarge)
                        tooLarge.append(r.path);
                    else
                        notPlain.append(r.path);
                }
                if (!setAside.isEmpty())
                    ShowStartWarning(nullptr, DamagedStoresMessage(setAside));
                if (!notPlain.isEmpty())
                    ShowStartWarning(nullptr, NotPlainFilesMessage(notPlain));
                if (!tooLarge.isEmpty())
                    ShowStartWarning(nullptr, TooLargeFilesMessage(tooLarge));
            },
            Qt::QueuedConnection);
    });
}

bool ProgramFolderWritable(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

QString OpenFolderNote(const QString& folder, mode_t mode)
{
    if ((mode & (S_IWGRP | S_IWOTH)) == 0)
        return QString();
    const QString who = (mode & S_IWOTH) ? QStringLiteral("every user") : QStringLiteral("its group");
    return QStringLiteral("Program folder\t%1 can be written by %2 (mode %3): another user could put files in place "
                          "of the settings, the lists and their lock files")
        .arg(folder, who, QString::number(mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
}

void NoteOpenProgramFolder(const QString& folder)
{
    static ToldOnce told([](const QString& text) { appGlobals().gErrorLog.AddLog(text, true); });
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return;
    const QString note = OpenFolderNote(folder, st.st_mode);
    if (!note.isEmpty())
        told.Tell(note);
}

QString UnwritableFolderMessage(const QString& folder)
{
    return QStringLiteral("程序文件夹不能写入：\r\n%1\r\n\r\n本次运行中更改的设置、打开和关闭的页面、网址过滤和收集板的内容"
                          "在退出时都不能保存。")
        .arg(QDir::toNativeSeparators(folder));
}

namespace {

struct StartWarnings {
    struct Waiting {
        QPointer<QWidget> owner;
        bool owned = false; // a window was given as owner
        QString text;
    };
    QPointer<QMessageBox> shown;
    QList<Waiting> waiting;
    QList<QPair<QPointer<QObject>, std::function<void()>>> after;
};

StartWarnings& startWarnings()
{
    static StartWarnings warnings;
    return warnings;
}

// Once the close is under way no box opens: the window may be gone, and a
// box without one would keep the process alive. The log keeps the text.
void logNotShown(const QString& text)
{
    appGlobals().gErrorLog.AddLog(QStringLiteral("Not shown, the browser is closing\t")
                                      + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                  true);
}

void showNextStartWarning()
{
    StartWarnings& w = startWarnings();
    while (!w.shown && !w.waiting.isEmpty()) {
        const StartWarnings::Waiting next = w.waiting.takeFirst();
        if (appGlobals().gClosing) {
            logNotShown(next.text);
            continue;
        }
        // An owner that has gone meanwhile takes its warning with it.
        if (next.owned && !next.owner)
            continue;
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("澜钧浏览器"), next.text, QMessageBox::Ok,
                                    next.owner);
        box->setObjectName(QStringLiteral("startWarning"));
        // The paths it names can be selected and copied.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        // The next one once this one is gone, however it was closed.
        QObject::connect(box, &QObject::destroyed, [] { QTimer::singleShot(0, showNextStartWarning); });
        w.shown = box;
        box->show();
    }
    if (w.shown)
        return;
    const auto after = std::exchange(w.after, {});
    for (const auto& [context, then] : after)
        if (context)
            then();
}

} // namespace

void ShowStartWarning(QWidget* owner, const QString& text)
{
    startWarnings().waiting.append({owner, owner != nullptr, failure::UserReason(text)});
    showNextStartWarning();
}

void ShowStartWarningLater(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [text] { ShowStartWarning(nullptr, text); }, Qt::QueuedConnection);
}

bool StartWarningsPending()
{
    const StartWarnings& w = startWarnings();
    return w.shown || !w.waiting.isEmpty();
}

void AfterStartWarnings(QObject* context, std::function<void()> then)
{
    if (!StartWarningsPending()) {
        then();
        return;
    }
    startWarnings().after.append({QPointer<QObject>(context), std::move(then)});
}

void ReportStoreProblems(QWidget* owner, const QList<SetAsideStore>& setAside, bool folderWritable,
                         const QString& folder)
{
    auto show = [owner](const QString& text) { ShowStartWarning(owner, text); };
    if (!setAside.isEmpty())
        show(DamagedStoresMessage(setAside));
    if (!folderWritable) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("Program folder\t%1 cannot be written").arg(folder), true);
        show(UnwritableFolderMessage(folder));
    }
    const QString exitSave = runstate::TakeExitSaveMessage();
    if (!exitSave.isEmpty())
        show(exitSave);
}
