// The registry store with a typed-address list of 500 and of 2,000
// addresses: the save at the exit (the whole key in one write), the read at
// the start, and a fresh parse of the hive as another process does it.
// Each is timed at both sizes in the same run, and the program prints the
// ratios: a store that grows linearly takes about 4 times as long for 4
// times the addresses; a quadratic one 16 times.
#include "RatioReporter.h"


#include "mainwindow/mTypedUrls.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

QStringList addresses(int count, const char* kind)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("http://www.%1-%2.example.com.cn/path/page.html?id=%2").arg(QLatin1String(kind)).arg(i);
    return out;
}

// A store of its own for each size, holding that many addresses.
struct Store {
    QTemporaryDir dir;
    QStringList lists[2];
    explicit Store(int count)
    {
        lists[0] = addresses(count, "a");
        lists[1] = addresses(count, "b");
        use();
        if (!SaveTypedUrls(lists[0]).ok)
            std::abort();
    }
    void use() const { qputenv("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.path())); }
};

Store& store(int count)
{
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& slot = stores[count];
    if (!slot)
        slot = std::make_unique<Store>(count);
    slot->use();
    return *slot;
}

void BM_SaveTypedUrls(benchmark::State& state)
{
    Store& s = store(int(state.range(0)));
    int turn = 0;
    for (auto _ : state) {
        turn = 1 - turn;
        if (!SaveTypedUrls(s.lists[turn]).ok)
            state.SkipWithError("the list was not saved");
    }
}
BENCHMARK(BM_SaveTypedUrls)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ReadTypedUrls(benchmark::State& state)
{
    Store& s = store(int(state.range(0)));
    for (auto _ : state) {
        const QStringList read = ReadTypedUrls();
        if (read.size() != s.lists[0].size() && read.size() != s.lists[1].size())
            state.SkipWithError("the list was not read whole");
    }
}
BENCHMARK(BM_ReadTypedUrls)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Another process's first read: the hive file parsed afresh (the store in
// a new folder name each turn, the same bytes).
void BM_ParseHive(benchmark::State& state)
{
    Store& s = store(int(state.range(0)));
    QFile hive(s.dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg")));
    if (!hive.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no hive");
        return;
    }
    const QByteArray bytes = hive.readAll();
    QTemporaryDir fresh;
    int turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = fresh.filePath(QString::number(++turn));
        QDir().mkpath(folder);
        QFile copy(folder + QStringLiteral("/HKEY_CURRENT_USER.reg"));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size())
            state.SkipWithError("no copy");
        copy.close();
        qputenv("CORVANE_REGISTRY_DIR", QFile::encodeName(folder));
        state.ResumeTiming();
        QList<RegValue> values;
        if (RegReadKeyValues(HKEY_CURRENT_USER, QString::fromUtf16(kTypedUrlsKey), &values) != ERROR_SUCCESS
            || values.size() != state.range(0))
            state.SkipWithError("the hive was not read whole");
    }
}
BENCHMARK(BM_ParseHive)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* name) {
        const auto small = reporter.nanoseconds.find(std::string(name) + "/500");
        const auto large = reporter.nanoseconds.find(std::string(name) + "/2000");
        return small != reporter.nanoseconds.end() && large != reporter.nanoseconds.end() && small->second > 0
            ? large->second / small->second
            : -1.0;
    };
    std::printf("\n2,000 / 500 typed addresses (linear ~4, quadratic ~16):\n");
    for (const char* name : {"BM_SaveTypedUrls", "BM_ReadTypedUrls", "BM_ParseHive"})
        std::printf("  %-18s %.2f\n", name, ratio(name));
    benchmark::Shutdown();
    return 0;
}
