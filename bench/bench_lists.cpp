// The lists of Config.dat: loading and saving a URL filter of 500 patterns
// and 100 page rules, the way start-up and the settings save do it (open,
// read or write the stream, close). A save that changes nothing writes no
// file; a changed list replaces the file (with fsync).
#include "app/AppGlobals.h"
#include "app/mSettingIO_Lists.h"

#include <QTemporaryDir>
#include <cstdlib>

#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    QTemporaryDir dir;
    Fixture()
    {
        AppGlobals& g = appGlobals();
        g.gAppPath = dir.path() + QStringLiteral("/");
        g.gUrlFilters = QStringList{QString()};
        for (int i = 1; i <= 500; ++i)
            g.gUrlFilters << QStringLiteral("*ads%1.example.com/*banner*").arg(i);
        g.gUrlFilterCount = 500;
        g.gPageRules = {PageRuleEntry{}};
        for (int i = 1; i <= 100; ++i) {
            PageRuleEntry r;
            r.Title = QStringLiteral("rule %1").arg(i);
            r.Enabled = 1;
            r.Patterns = QStringList{QStringLiteral("*.site%1.com*").arg(i), QStringLiteral("*site%1.net*").arg(i)};
            r.PatternCount = 2;
            r.Kind = i % 2;
            r.DlScript = -1;
            r.ExePath = QStringLiteral("/usr/bin/player");
            r.Params = QStringLiteral("%url%");
            g.gPageRules << r;
        }
        g.gPageRuleCount = 100;
        if (!SaveUrlFilter().ok || !SavePageRules().ok)
            std::abort();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_LoadLists(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        LoadUrlFilter();
        LoadPageRules();
        benchmark::DoNotOptimize(appGlobals().gPageRuleCount);
    }
}
BENCHMARK(BM_LoadLists)->Unit(benchmark::kMicrosecond);

void BM_SaveListsUnchanged(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        if (!SaveUrlFilter().ok || !SavePageRules().ok)
            state.SkipWithError("the lists were not saved");
    }
}
BENCHMARK(BM_SaveListsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SaveUrlFilterChanged(benchmark::State& state)
{
    fixture();
    QString& last = appGlobals().gUrlFilters.last();
    for (auto _ : state) {
        last = (last == QStringLiteral("*a*")) ? QStringLiteral("*b*") : QStringLiteral("*a*");
        if (!SaveUrlFilter().ok)
            state.SkipWithError("the list was not saved");
    }
}
BENCHMARK(BM_SaveUrlFilterChanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
