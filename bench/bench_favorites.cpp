// Opening the favourites over a folder of 5,000 links in 100 folders: the
// root read into the Favourites menu, then every folder's submenu opened
// once (read into the tables, its menu and the tree, and its menu window
// built), against listing the same folders and files with QDir alone.
#include "RatioReporter.h"
#include "app/AppGlobals.h"
#include "favorites/mFavorites.h"
#include "platform/cmnctrl_views.h"
#include "platform/menu.h"
#include "platform/shell.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Holds the temporary folder for as long as the fixture lives; QTemporaryDir deletes it, links
// included, on destruction.
struct Fixture {
    QTemporaryDir dir;
    QString root;
    Fixture()
    {
        root = dir.filePath(QStringLiteral("Favorites"));
        for (int f = 0; f < 100; ++f) {
            // Numbers are padded with zeros to a fixed width: f = 7 gives "folder 007", and l = 3
            // inside it "site 03.url".
            const QString folder = root + QStringLiteral("/folder %1").arg(f, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (int l = 0; l < 50; ++l)
                shell::WriteInternetShortcut(folder + QStringLiteral("/site %1.url").arg(l, 2, 10, QLatin1Char('0')),
                                             QStringLiteral("http://www.site%1-%2.example.com/page").arg(f).arg(l));
        }
        AppGlobals& a = appGlobals();
        a.gAppPath = dir.path() + QLatin1Char('/');
        a.gFavUseDefaultPath = 0;
        a.gFavCustomPath = root;
    }
};

// Built on the first call and then shared, so both benchmarks read the same tree on disk.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_FavoritesMenuOpenAll(benchmark::State& state)
{
    fixture();
    const HMENU menu = CreatePopupMenu();
    for (int i = 0; i < kFavKeptItems; ++i)
        AppendMenuW(menu, MF_STRING, quintptr(900 + i), QStringLiteral("kept"));
    CmnTreeView tree;
    FavoriteTables& t = favoriteTables();
    t.hMnuFavorite = menu;
    t.tree = &tree;
    for (auto _ : state) {
        // Inside the timed loop, so each iteration pays for the refresh as well as the reading.
        RefreshFavoriteTables(1);
        // The root level is read when its menu first opens, like every folder.
        for (int i = 0; i <= t.gFavFolderCount; ++i) {
            // Index 0 is the root and 1 to gFavFolderCount its folders, hence the <= bound: 101
            // passes for 100 folders. The bound is read again on each pass, so folders added while
            // the root is read are still visited.
            EnumerateFavFolder(i);
            MenuWidget(t.gFavFolders[i].MenuHandle);
        }
        benchmark::DoNotOptimize(t.gFavLinkCount);
    }
    // 100 folders of 50 links each; any other total means the timing covered the wrong work, so it
    // is reported as an error.
    if (t.gFavLinkCount != 5000)
        state.SkipWithError("not 5000 links");
    // The tree is a local, while the tables outlive this function and must not keep its address.
    t.tree = nullptr;
    DestroyMenu(menu);
}
BENCHMARK(BM_FavoritesMenuOpenAll)->Unit(benchmark::kMillisecond);

void BM_QDirListOnly(benchmark::State& state)
{
    const QString root = fixture().root;
    for (auto _ : state) {
        int n = 0;
        const QDir top(root);
        for (const QString& sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir d(top.filePath(sub));
            n += int(d.entryList({QStringLiteral("*.url")}, QDir::Files).size());
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_QDirListOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must come first; a
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Writes the 5,000 files before any benchmark is timed.
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto a = reporter.nanoseconds.find("BM_FavoritesMenuOpenAll");
    const auto b = reporter.nanoseconds.find("BM_QDirListOnly");
    // A benchmark filter can leave either result out; the ratio then isn't printed.
    if (a != reporter.nanoseconds.end() && b != reporter.nanoseconds.end() && b->second > 0)
        std::printf("\nfavourites menus, every folder opened / QDir listing alone (real time): %.1f\n",
                    a->second / b->second);
    benchmark::Shutdown();
    return 0;
}
