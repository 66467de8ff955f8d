// Large favourites, as ratios in one run:
//  - opening a 5,000-link folder's menu the first time (its folder read, its
//    items made and registered, the menu shown with its items measured and
//    painted by their owner) against showing a plain QMenu of the same
//    5,000 titles;
//  - the longest stall of the window's event loop while a folder of 20,000
//    and one of 100,000 links opens its menu the first time, until the
//    folder is read whole and the menu has been scrolled to its last link;
//  - start to first paint with 20,000 links in the favourites folder, with
//    500 folders of 40 links and with a 50 MB settings file, each against
//    the same start with no favourites (the real browser, started in turn
//    from the four program folders);
//  - importing 10,000 bookmarks in nested folders from the import dialog,
//    with the longest stall of the window's event loop meanwhile (and how
//    much of it the window's thread ran and how much it waited for a
//    processor, and the events it delivered then), against the same import
//    run in the window's thread; the same stall for the import of the same
//    file again (all 10,000 links listed as there already) and for the
//    export of the 10,000 links.
// Run: build/bench/bench_bigfavorites (the engine environment of
// scripts/engine-env and a display for the start-up figures).
#include "BenchSupport.h"
#include "RatioReporter.h"
#include "app/AppGlobals.h"
#include "favorites/frmFavImportExport.h"
#include "favorites/mBookmarkHtml.h"
#include "favorites/mFavorites.h"
#include "platform/instance.h"
#include "platform/menu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMetaEnum>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <memory>
#include <cstdio>
#include <vector>

namespace {

const int kFolderLinks = bench::Size(5000, 500);
const int kStartLinks = bench::Size(20000, 1000);
const int kImportLinks = bench::Size(10000, 1000);

QString linkTitle(int i) { return QStringLiteral("收藏的网站 %1 - 一个普通长度的标题").arg(i, 5, 10, QLatin1Char('0')); }

// The owner of the menus, as the main window is: measure and draw requests
// go to the owner-drawn menu manager, a folder's menu is read when it opens.
class MenuOwner : public QWidget {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() != MenuMessageEvent::eventType())
            return QWidget::event(e);
        auto* m = static_cast<MenuMessageEvent*>(e);
        cODMenus* od = uikitGlobals().gODMenus.get();
        if (m->message == MenuMessageEvent::WM_MEASUREITEM)
            m->handled = od->On_WM_MEASUREITEM(m->measure());
        else if (m->message == MenuMessageEvent::WM_DRAWITEM)
            m->handled = od->On_WM_DRAWITEM(m->draw());
        else if (m->message == MenuMessageEvent::WM_INITMENUPOPUP)
            EnumerateFavFolderForMenu(FavFolderOfMenu(HMENU(m->wParam)));
        return true;
    }
};

// A favourites folder holding one folder "big" of `links` links, made once,
// with the Favourites menu of the main window; in use once activated.
struct MenuFixture {
    QTemporaryDir dir;
    HMENU root = 0;
    explicit MenuFixture(int links)
    {
        const QString favorites = dir.filePath(QStringLiteral("Favorites"));
        QDir().mkpath(favorites + QStringLiteral("/big"));
        // Written plainly (the shortcut writer replaces each file safely,
        // which takes long for 100,000 of them).
        for (int i = 0; i < links; ++i) {
            QFile link(favorites + QStringLiteral("/big/%1.url").arg(linkTitle(i)));
            if (!link.open(QIODevice::WriteOnly)
                || link.write("[InternetShortcut]\r\nURL=http://www.site" + QByteArray::number(i)
                              + ".example.com/page\r\n") < 0)
                qFatal("cannot write the favourites");
        }
        if (!uikitGlobals().gODMenus) {
            uikitGlobals().gODMenus = std::make_unique<cODMenus>();
            QImage strip(16 * 8, 16, QImage::Format_RGB32);
            strip.fill(Qt::darkCyan);
            uikitGlobals().gODMenus->IniImageList(strip, 16, 16, QStringLiteral("def"));
        }
        root = CreatePopupMenu();
        for (int i = 0; i < kFavKeptItems; ++i)
            AppendMenuW(root, MF_STRING, quintptr(900 + i), QStringLiteral("kept"));
    }
    // The settings and the tables take this folder.
    void activate()
    {
        AppGlobals& a = appGlobals();
        a.gAppPath = dir.path() + QLatin1Char('/');
        a.gFavUseDefaultPath = 0;
        a.gFavCustomPath = dir.filePath(QStringLiteral("Favorites"));
        favoriteTables().hMnuFavorite = root;
    }
};

MenuOwner& menuOwner()
{
    static MenuOwner owner;
    return owner;
}

MenuFixture& menuFixture()
{
    static MenuFixture f(kFolderLinks);
    f.activate();
    return f;
}

// Shows the menu and closes it once it has been laid out and painted.
void showOnce(QMenu* menu, const std::function<void()>& show)
{
    QTimer::singleShot(0, menu, [menu] {
        menu->repaint();
        menu->close();
    });
    show();
}

void BM_FolderMenuFirstOpen(benchmark::State& state)
{
    menuFixture();
    for (auto _ : state) {
        state.PauseTiming();
        RefreshFavoriteTables(1);
        EnumerateFavFolder(0);
        const HMENU folder = favoriteTables().gFavFolders[1].MenuHandle;
        state.ResumeTiming();
        QMenu* view = MenuWidget(folder);
        showOnce(view, [&] { TrackPopupMenu(folder, TPM_RETURNCMD, 10, 10, &menuOwner()); });
        EnumerateFavFolder(1); // what is left of the folder, read now
        if (GetMenuItemCount(folder) != kFolderLinks + 3)
            state.SkipWithError("the folder's menu does not hold its links");
    }
}
BENCHMARK(BM_FolderMenuFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(5));

void BM_PlainQMenu(benchmark::State& state)
{
    QStringList titles;
    for (int i = 0; i < kFolderLinks; ++i)
        titles << linkTitle(i);
    for (auto _ : state) {
        QMenu menu;
        for (const QString& t : titles)
            menu.addAction(t);
        showOnce(&menu, [&] { menu.exec(QPoint(10, 10)); });
    }
}
BENCHMARK(BM_PlainQMenu)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(5));

// ---- start-up -------------------------------------------------------------

const QByteArray kPage = "<html><head><title>probe</title></head><body><h1>probe</h1>"
                         "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
                         "fetch('/painted');});});</script></body></html>";

// A program folder as bench::makeProgramFolder makes it, its favourites
// replaced by `folders` folders of `links` links each; with no folders, the
// links lie in the favourites folder itself (where an import puts them).
QString startFolder(QTemporaryDir& dir, int folders, int links)
{
    bench::makeProgramFolder(dir.path());
    const QString favorites = dir.filePath(QStringLiteral("Favorites"));
    QDir(favorites).removeRecursively();
    QDir().mkpath(favorites);
    int n = 0;
    for (int f = 0; f < std::max(folders, 1); ++f) {
        const QString folder = folders ? favorites + QStringLiteral("/分类 %1").arg(f, 3, 10, QLatin1Char('0')) : favorites;
        QDir().mkpath(folder);
        for (int i = 0; i < links; ++i, ++n)
            shell::WriteInternetShortcut(folder + QStringLiteral("/%1.url").arg(linkTitle(n)),
                                         QStringLiteral("http://127.0.0.1:9/site%1").arg(n));
    }
    return dir.path();
}

// A program folder whose settings file has grown to about `megabytes` MB:
// the shipped settings and, after them, a section of one long line per
// address, as a tool that keeps its own list in the settings file leaves it.
QString largeSettingsFolder(QTemporaryDir& dir, int megabytes)
{
    startFolder(dir, 0, 0);
    QFile ini(dir.filePath(QStringLiteral("tarnwick.ini")));
    if (!ini.open(QIODevice::Append))
        qFatal("cannot grow the settings file");
    QByteArray block = "\r\n[SavedAddresses]\r\n";
    for (int i = 0; ini.size() + block.size() < qint64(megabytes) << 20; ++i) {
        block += "Address" + QByteArray::number(i) + "=http://www.site" + QByteArray::number(i)
               + ".example.com/a/rather/long/path/to/a/page.html?from=settings&n=" + QByteArray::number(i) + "\r\n";
        if (block.size() > (1 << 20)) {
            ini.write(block);
            block.clear();
        }
    }
    ini.write(block);
    return dir.path();
}

double startToPaint(const QString& folder)
{
    // Every start from the settings the folder was made with: a start that
    // had to be ended leaves no crash marker for the next one to answer.
    const QString settings = folder + QStringLiteral("/tarnwick.ini");
    const QString made = settings + QStringLiteral(".made");
    if (!QFile::exists(made))
        QFile::copy(settings, made);
    QFile::remove(settings);
    if (!QFile::copy(made, settings))
        return -1;
    QFile::setPermissions(settings, QFile::permissions(settings) | QFile::WriteOwner);
    bench::useProgramFolder(folder);
    bench::ProbeServer server(kPage, "painted");
    QProcess p;
    p.setProgram(folder + QStringLiteral("/CorvaneIE"));
    p.setArguments({server.url()});
    QElapsedTimer t;
    t.start();
    p.start();
    const bool painted = bench::waitUntil([&] { return server.probes() > 0; }, 600000);
    const double s = t.nsecsElapsed() / 1e9;
    if (painted)
        instance::client::RequestClose();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    return painted ? s : -1;
}

// The starts of the large user data against the plain one, in turn.
void BM_StartWithLargeUserData(benchmark::State& state)
{
    static QTemporaryDir noneDir, oneDir, manyDir, iniDir;
    struct Case {
        const char* counter;
        QString folder;
        std::vector<double> runs;
    };
    static std::vector<Case> cases = {
        {"none_s", startFolder(noneDir, 0, 0), {}},
        {"links20000_s", startFolder(oneDir, 0, kStartLinks), {}},
        {"folders500x40_s", startFolder(manyDir, bench::Size(500, 25), 40), {}},
        {"settings50MB_s", largeSettingsFolder(iniDir, bench::Size(50, 5)), {}},
    };
    for (auto _ : state) {
        for (Case& c : cases) {
            const double s = startToPaint(c.folder);
            if (s < 0) {
                state.SkipWithError("no page was painted");
                return;
            }
            c.runs.push_back(s);
        }
        state.SetIterationTime(cases[1].runs.back());
    }
    const double none = bench::median(cases[0].runs);
    for (const Case& c : cases) {
        state.counters[c.counter] = bench::median(c.runs);
        if (&c != &cases[0])
            state.counters[std::string("ratio_") + c.counter] = bench::median(c.runs) / none;
    }
}
BENCHMARK(BM_StartWithLargeUserData)->UseManualTime()->Iterations(bench::Iterations(7))->Unit(benchmark::kMillisecond);

// ---- import -----------------------------------------------------------------

QString importFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
        int n = 0;
        for (int a = 0; a < 10; ++a) {
            html += "<DT><H3>分类 " + QByteArray::number(a) + "</H3>\n<DL><p>\n";
            for (int b = 0; b < 10; ++b) {
                html += "<DT><H3>子类 " + QByteArray::number(b) + "</H3>\n<DL><p>\n";
                for (int i = 0; i < kImportLinks / 100; ++i, ++n)
                    html += "<DT><A HREF=\"http://www.site" + QByteArray::number(n) + ".example.com/\" ADD_DATE=\"1\">"
                          + linkTitle(n).toUtf8() + "</A>\n";
                html += "</DL><p>\n";
            }
            html += "</DL><p>\n";
        }
        html += "</DL><p>\n";
        const QString path = dir.filePath(QStringLiteral("bookmarks.html"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(html);
        return path;
    }();
    return file;
}

// The calling thread's time on a processor and its time waiting for one
// (runnable, not running) so far, in milliseconds (the kernel's schedstat).
std::pair<double, double> threadSchedule()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    const QList<QByteArray> v = f.readAll().trimmed().split(' ');
    return {v.value(0).toDouble() / 1e6, v.value(1).toDouble() / 1e6};
}

// What the window's thread did, on one clock: the events it delivered that
// took a millisecond or more (outermost only).
struct WindowThreadLog {
    struct Span {
        qint64 from, to; // nanoseconds on the clock
        QString what;
    };
    QElapsedTimer clock;
    bool on = false;
    int depth = 0;
    std::vector<Span> events;
    // The events that overlap [from, to], for the report of a stall.
    QString within(qint64 from, qint64 to) const
    {
        QStringList parts;
        for (const Span& e : events)
            if (e.to > from && e.from < to)
                parts << QStringLiteral("%1 %2 ms").arg(e.what).arg((e.to - e.from) / 1e6, 0, 'f', 1);
        return parts.isEmpty() ? QStringLiteral("no event of 1 ms or more") : parts.join(QStringLiteral("; "));
    }
};

WindowThreadLog& windowThreadLog()
{
    static WindowThreadLog log;
    return log;
}

QString eventName(QEvent::Type type)
{
    const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return name ? QLatin1String(name) : QString::number(int(type));
}

// The application of this program: times each event the window's thread
// delivers while the log is on.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        WindowThreadLog& log = windowThreadLog();
        if (!log.on || QThread::currentThread() != thread())
            return QApplication::notify(receiver, e);
        // Named before: the event may delete its receiver.
        const char* kind = receiver->metaObject()->className();
        const QString name = receiver->objectName();
        const qint64 from = log.clock.nsecsElapsed();
        ++log.depth;
        const QEvent::Type type = e->type();
        const bool done = QApplication::notify(receiver, e);
        --log.depth;
        const qint64 to = log.clock.nsecsElapsed();
        if (log.depth == 0 && to - from >= 1000000)
            log.events.push_back({from, to,
                                  QStringLiteral("%1 %2 %3").arg(QLatin1String(kind), name, eventName(type))});
        return done;
    }
};

// The longest stall of the window's thread while `work` runs the event
// loop: the longest time between two ticks of a 5 ms timer, in
// milliseconds, and of it the time the thread ran (work of its own) and the
// time it waited for a processor (a loaded machine); the rest it slept (in
// the event loop, or blocked in a call); `what` names the events it
// delivered meanwhile.
struct Stall {
    double ms = 0, runningMs = 0, waitingMs = 0;
    QString what;
};
Stall longestStall(const std::function<void(QEventLoop&)>& work)
{
    WindowThreadLog& log = windowThreadLog();
    log.clock.start();
    qint64 last = log.clock.nsecsElapsed();
    auto lastSchedule = threadSchedule();
    Stall worst;
    const auto note = [&] {
        const qint64 now = log.clock.nsecsElapsed();
        const auto schedule = threadSchedule();
        if ((now - last) / 1e6 > worst.ms)
            worst = {(now - last) / 1e6, schedule.first - lastSchedule.first, schedule.second - lastSchedule.second,
                     log.within(last, now)};
        last = now;
        lastSchedule = schedule;
    };
    log.events.clear();
    log.on = true;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, note);
    tick.start(5);
    QEventLoop loop;
    work(loop);
    note();
    log.on = false;
    return worst;
}

Stall worse(const Stall& a, const Stall& b) { return a.ms >= b.ms ? a : b; }

void reportStall(benchmark::State& state, const char* name, const Stall& stall)
{
    state.counters["stall_ms"] = stall.ms;
    state.counters["stall_running_ms"] = stall.runningMs;
    state.counters["stall_waiting_ms"] = stall.waitingMs;
    std::printf("%s: worst stall %.1f ms (running %.1f, waiting %.1f, asleep %.1f): %s\n", name, stall.ms,
                stall.runningMs, stall.waitingMs, stall.ms - stall.runningMs - stall.waitingMs, qPrintable(stall.what));
}

// Runs the dialog's import (or export) of `file` into (or from) `folder` as
// the user starts it, on the screen; the longest stall meanwhile and the
// result. False when the dialog did not show.
bool runDialog(benchmark::State& state, bool import, const QString& folder, const QString& file, Stall& stall,
               BookmarkResult& result)
{
    state.PauseTiming();
    frmFavImportExport dlg(import, folder);
    dlg.FileBox()->setText(file);
    dlg.show();
    if (!bench::waitUntil([&] { return dlg.windowHandle() && dlg.windowHandle()->isExposed(); }, 10000)) {
        state.SkipWithError("the dialog did not show");
        return false;
    }
    dlg.repaint();
    state.ResumeTiming();
    stall = worse(stall, longestStall([&](QEventLoop& loop) {
        QObject::connect(&dlg, &frmFavImportExport::Finished, &loop, [&](const BookmarkResult& r) {
            result = r;
            loop.quit();
        });
        QTimer::singleShot(0, &dlg, [&] { dlg.Start(); });
        loop.exec();
    }));
    return true;
}

void BM_ImportFromTheDialog(benchmark::State& state)
{
    const QString file = importFile();
    Stall stall;
    BookmarkResult r;
    for (auto _ : state) {
        QTemporaryDir target;
        if (!runDialog(state, true, target.path(), file, stall, r))
            return;
    }
    if (r.Links != kImportLinks)
        state.SkipWithError("not every bookmark was imported");
    reportStall(state, "ImportFromTheDialog", stall);
}
BENCHMARK(BM_ImportFromTheDialog)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(3));

// The favourites of one import of the bookmark file, made once.
QString importedFolder()
{
    static QTemporaryDir dir;
    static const bool made = ImportBookmarkFile(importFile(), dir.path()).Links == kImportLinks;
    return made ? dir.path() : QString();
}

// The same file imported again: every link is there already, and the
// dialog lists all of them as not imported.
void BM_ImportAgainFromTheDialog(benchmark::State& state)
{
    const QString folder = importedFolder();
    Stall stall;
    BookmarkResult r;
    for (auto _ : state)
        if (!runDialog(state, true, folder, importFile(), stall, r))
            return;
    if (r.Links != 0 || r.NotImported.size() != kImportLinks)
        state.SkipWithError("the links already there were not all named");
    reportStall(state, "ImportAgainFromTheDialog", stall);
}
BENCHMARK(BM_ImportAgainFromTheDialog)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(3));

// The favourites of the import written out as a bookmark file.
void BM_ExportFromTheDialog(benchmark::State& state)
{
    const QString folder = importedFolder();
    QTemporaryDir out;
    Stall stall;
    BookmarkResult r;
    for (auto _ : state)
        if (!runDialog(state, false, folder, out.filePath(QStringLiteral("out.html")), stall, r))
            return;
    if (r.Links != kImportLinks)
        state.SkipWithError("not every link was exported");
    reportStall(state, "ExportFromTheDialog", stall);
}
BENCHMARK(BM_ExportFromTheDialog)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(3));

void BM_ImportInTheWindowThread(benchmark::State& state)
{
    const QString file = importFile();
    Stall stall;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        stall = worse(stall, longestStall([&](QEventLoop& loop) {
            QTimer::singleShot(0, &loop, [&] {
                ImportBookmarkFile(file, target.path());
                loop.quit();
            });
            loop.exec();
        }));
    }
    reportStall(state, "ImportInTheWindowThread", stall);
}
BENCHMARK(BM_ImportInTheWindowThread)->Unit(benchmark::kMillisecond)->Iterations(bench::Iterations(3));

// ---- a large folder's menu --------------------------------------------------

// The first opening of the menu of a folder of `links` links, as the user
// does it: the menu shows, the user waits until every link is in it, then
// goes to its end (End), pages up through its last screens and back down, and
// closes it. The longest stall of the window's event loop meanwhile, and the
// time until the folder was read whole.
void BM_FolderMenuOpenStall(benchmark::State& state)
{
    const int links = int(state.range(0));
    static std::map<int, std::unique_ptr<MenuFixture>> fixtures;
    std::unique_ptr<MenuFixture>& f = fixtures[links];
    if (!f)
        f = std::make_unique<MenuFixture>(links);
    f->activate();
    Stall stall;
    double readMs = 0;
    bool whole = true;
    for (auto _ : state) {
        state.PauseTiming();
        RefreshFavoriteTables(1);
        EnumerateFavFolder(0);
        const HMENU folder = favoriteTables().gFavFolders[1].MenuHandle;
        QMenu* view = MenuWidget(folder);
        state.ResumeTiming();
        QElapsedTimer opened;
        bool read = false;
        stall = worse(stall, longestStall([&](QEventLoop& loop) {
            // The user's hand, every 20 ms while the menu is open.
            QTimer hand;
            int step = 0;
            QObject::connect(&hand, &QTimer::timeout, view, [&] {
                if (!view->isVisible())
                    return;
                if (!read) {
                    if (GetMenuItemCount(folder) != links + 3)
                        return;
                    read = true;
                    readMs = std::max(readMs, opened.nsecsElapsed() / 1e6);
                }
                const Qt::Key keys[] = {Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown,
                                        Qt::Key_PageDown, Qt::Key_Home, Qt::Key_PageDown};
                if (step < int(std::size(keys))) {
                    QKeyEvent press(QEvent::KeyPress, keys[step++], Qt::NoModifier);
                    QCoreApplication::sendEvent(view, &press);
                } else {
                    view->close();
                }
            });
            hand.start(20);
            QTimer::singleShot(0, view, [&] {
                opened.start();
                TrackPopupMenu(folder, TPM_RETURNCMD, 10, 10, &menuOwner());
                loop.quit();
            });
            loop.exec();
        }));
        whole = whole && read;
    }
    if (!whole)
        state.SkipWithError("the folder's menu did not get all its links");
    state.counters["read_ms"] = readMs;
    reportStall(state, qPrintable(QStringLiteral("FolderMenuOpenStall/%1").arg(links)), stall);
}
BENCHMARK(BM_FolderMenuOpenStall)
    ->Arg(bench::Size(20000, 500))
    ->Arg(bench::Size(100000, 2000))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::Iterations(2));

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* a, const char* b) {
        const auto x = reporter.nanoseconds.find(a), y = reporter.nanoseconds.find(b);
        return x != reporter.nanoseconds.end() && y != reporter.nanoseconds.end() && y->second > 0 ? x->second / y->second
                                                                                                   : -1.0;
    };
    std::printf("\nfirst opening of a %d-link folder's menu / a plain QMenu of the same titles: %.2f (target <= 3)\n",
                kFolderLinks, ratio("BM_FolderMenuFirstOpen", "BM_PlainQMenu"));
    std::printf("import of %d bookmarks from the dialog / in the window's thread (time): %.2f\n", kImportLinks,
                ratio("BM_ImportFromTheDialog", "BM_ImportInTheWindowThread"));
    benchmark::Shutdown();
    return 0;
}
