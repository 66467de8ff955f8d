// Loading the settings groups and lists at start-up: what the start
// procedure and the main window's creation read before the first window
// shows (tarnwick.ini groups, the search engines and groups, the proxy list
// of Config.dat, the main settings and both tool bars' button places), from
// the shipped default files in a temporary program folder.
#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "tests/support/StartupSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

const std::filesystem::path kResources =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";

bool CopyResource(const QString& dir, const char* name)
{
    const QString target = dir + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(QFileInfo(target).path());
    return QFile::copy(QString::fromStdString((kResources / name).string()), target);
}

// A program folder as a user's looks after some use: the default settings,
// the shipped search lists, a proxy list of five entries and empty URL
// filter and page-rule lists. Each
// iteration gets a copy under a new path, so that nothing read before
// counts as already parsed: it reads as a fresh start does.
struct ProgramFolder {
    ProgramFolder()
    {
        ok = dir.isValid();
        next();
    }
    // A new program folder; gAppPath points at it.
    void next()
    {
        const QString folder = dir.path() + QStringLiteral("/run%1").arg(++count);
        ok = ok && QDir().mkpath(folder) && CopyResource(folder, "def_tarnwick.ini") &&
             CopyResource(folder, "search/searchs.ini") && CopyResource(folder, "search/mul.ini");
        appGlobals().gAppPath = folder + QLatin1Char('/');
        cStorage st;
        ok = ok && st.OpenFile(appGlobals().gAppPath + QStringLiteral("Config.dat"), QStringLiteral("proxy"));
        st.PutInteger(5, 4);
        for (int i = 1; i <= 5; ++i) {
            st.WriteString(QStringLiteral("代理%1").arg(i), 2);
            st.WriteString(QStringLiteral("10.0.0.%1").arg(i), 2);
            st.WriteString(QStringLiteral("8080"), 1);
            st.PutInteger(1, 1);
            st.WriteString(QStringLiteral("localhost;127.0.0.1;*.lan"), 4);
        }
        st.CloseFile();
        // The other lists of a used program folder, here empty.
        for (const char* stream : {"urlfilter", "pagerule"}) {
            ok = ok && st.OpenFile(appGlobals().gAppPath + QStringLiteral("Config.dat"), QLatin1String(stream));
            st.PutInteger(0, 4);
            st.CloseFile();
        }
        EnsureIniFile(); // tarnwick.ini exists from the first start on
    }
    QTemporaryDir dir;
    bool ok = false;
    int count = 0;
};

void LoadAtStart()
{
    LoadStartupSettings();
    QList<int32_t> positions;
    LoadToolbarButtons(QStringLiteral("main"), positions);
    LoadToolbarButtons(QStringLiteral("small"), positions);
}

void BM_SettingsLoadAtStart(benchmark::State& state)
{
    ProgramFolder folder;
    if (!folder.ok) {
        state.SkipWithError("cannot prepare the program folder");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        folder.next();
        state.ResumeTiming();
        LoadAtStart();
        benchmark::DoNotOptimize(appGlobals().gSearchEngineCount);
    }
    if (appGlobals().gSearchEngineCount < 3 || appGlobals().gProxyCount != 5)
        state.SkipWithError("the settings did not load");
}
BENCHMARK(BM_SettingsLoadAtStart)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
