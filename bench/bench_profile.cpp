// The profile functions against QSettings (IniFormat) on the same 20 KB
// settings file, in one run: reading 1,000 keys (steady, right after a save
// through the profile functions, right after another program rewrote the
// file), writing 100 keys, listing the sections. Prints the time ratios at
// the end. Besides, one changed key saved (and read back) in a 50 MB
// settings file against the same in the 20 KB one.
#include "RatioReporter.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kSections = 20;
constexpr int kKeysPerSection = 50;

struct Fixture {
    QTemporaryDir dir;
    QString profileFile = dir.filePath(QStringLiteral("profile.ini"));
    QString freshFile = dir.filePath(QStringLiteral("fresh.ini"));
    QString replacedFile = dir.filePath(QStringLiteral("replaced.ini"));
    QString qsettingsFile = dir.filePath(QStringLiteral("qsettings.ini"));
    QString writeFile = dir.filePath(QStringLiteral("write.ini"));
    QString qsettingsWriteFile = dir.filePath(QStringLiteral("qsettings-write.ini"));
    QByteArray text;
    std::vector<std::pair<QString, QString>> keys; // section, key

    Fixture()
    {
        for (int s = 0; s < kSections; ++s) {
            const QString section = QStringLiteral("Section%1").arg(s);
            text += "[" + section.toLatin1() + "]\r\n";
            for (int k = 0; k < kKeysPerSection; ++k) {
                const QString key = QStringLiteral("Key%1").arg(k);
                text += key.toLatin1() + "=value" + QByteArray::number(s * 1000 + k) + "\r\n";
                keys.emplace_back(section, key);
            }
        }
        for (const QString& f : {profileFile, freshFile, replacedFile, qsettingsFile, writeFile,
                                 qsettingsWriteFile})
            put(f);
        // A file changed within the current clock tick is checked against the
        // disk on every read; let the steady-state files age.
        QThread::msleep(50);
    }
    void put(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void readKeys(const QString& file)
{
    QChar buf[1024];
    for (const auto& [section, key] : fixture().keys)
        benchmark::DoNotOptimize(
            profile::GetPrivateProfileStringW(section, key, QString(), buf, 1024, file));
}

void BM_Profile_Read1000Keys(benchmark::State& state)
{
    const QString file = fixture().profileFile;
    for (auto _ : state)
        readKeys(file);
    state.SetItemsProcessed(state.iterations() * kSections * kKeysPerSection);
}

// The same right after the profile functions wrote one key of the file, as
// the program reads its settings after a save: what the write parsed is
// what the reads use.
void BM_Profile_Read1000KeysJustWritten(benchmark::State& state)
{
    const QString file = fixture().freshFile;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        profile::WritePrivateProfileStringW(QStringLiteral("Section0"), QStringLiteral("Key0"),
                                            QStringLiteral("value%1").arg(++round % 2), file);
        state.ResumeTiming();
        readKeys(file);
    }
    state.SetItemsProcessed(state.iterations() * kSections * kKeysPerSection);
}

// The same right after another program rewrote the file in place: a
// same-size rewrite could hide behind an unchanged stamp, so the read after
// the change is reported compares the file's bytes (where changes are not
// reported, every read does until the clock has moved past the file's
// times).
void BM_Profile_Read1000KeysJustReplaced(benchmark::State& state)
{
    const QString file = fixture().replacedFile;
    for (auto _ : state) {
        state.PauseTiming();
        fixture().put(file);
        state.ResumeTiming();
        readKeys(file);
    }
    state.SetItemsProcessed(state.iterations() * kSections * kKeysPerSection);
}

void BM_QSettings_Read1000Keys(benchmark::State& state)
{
    const QString file = fixture().qsettingsFile;
    for (auto _ : state) {
        QSettings settings(file, QSettings::IniFormat);
        for (const auto& [section, key] : fixture().keys)
            benchmark::DoNotOptimize(settings.value(section + u'/' + key).toString());
    }
    state.SetItemsProcessed(state.iterations() * kSections * kKeysPerSection);
}

void BM_Profile_Write100Keys(benchmark::State& state)
{
    const QString file = fixture().writeFile;
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < 100; ++i)
            profile::WritePrivateProfileStringW(
                QStringLiteral("Section%1").arg(i % kSections), QStringLiteral("Key%1").arg(i),
                QString::number(round * 1000 + i), file);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// A settings file of about 50 MB: the 20 KB one, a section in code page
// 936 and a long section after them.
QString largeFile()
{
    static const QString path = [] {
        const QString file = fixture().dir.filePath(QStringLiteral("large.ini"));
        QFile f(file);
        // Code page 936 text in it, as in the shipped settings.
        QByteArray bytes = fixture().text + codepage::toAnsi(QStringLiteral("[常规]\r\n名字=浏览器\r\n"))
                         + "[SavedAddresses]\r\n";
        for (int i = 0; bytes.size() < (50 << 20); ++i)
            bytes += "Address" + QByteArray::number(i) + "=http://www.site" + QByteArray::number(i)
                   + ".example.com/a/rather/long/path/to/a/page.html?n=" + QByteArray::number(i) + "\r\n";
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return file;
    }();
    return path;
}

// One changed setting saved, then read as the program reads after a save.
void writeOneKey(benchmark::State& state, const QString& file)
{
    int round = 0;
    for (auto _ : state) {
        const QString value = QString::number(++round);
        if (!profile::WritePrivateProfileStringW(QStringLiteral("Section3"), QStringLiteral("Key7"), value, file)) {
            state.SkipWithError("the write failed");
            return;
        }
        QChar buf[32];
        const quint32 n = profile::GetPrivateProfileStringW(QStringLiteral("Section3"), QStringLiteral("Key7"), {}, buf, 32, file);
        if (QString(buf, n) != value) {
            state.SkipWithError("the value did not read back");
            return;
        }
    }
}

void BM_Profile_WriteOneKeyIn20KB(benchmark::State& state) { writeOneKey(state, fixture().writeFile); }

void BM_Profile_WriteOneKeyIn50MB(benchmark::State& state)
{
    const QString file = largeFile();
    QChar buf[8];
    profile::GetPrivateProfileStringW(QStringLiteral("Section3"), QStringLiteral("Key7"), {}, buf, 8, file); // read once, as at start
    writeOneKey(state, file);
}

// The settings save's way: every change in one replacement of the file.
void BM_Profile_Write100KeysAtOnce(benchmark::State& state)
{
    const QString file = fixture().writeFile;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QList<profile::ProfileEdit> edits;
        for (int i = 0; i < 100; ++i)
            edits.append({profile::ProfileEdit::SetKey, QStringLiteral("Section%1").arg(i % kSections),
                          QStringLiteral("Key%1").arg(i), QString::number(round * 1000 + i), {}});
        if (!profile::WriteProfileEdits(edits, file).ok)
            state.SkipWithError("not written");
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// Each value on disk before the next one, as each profile write is.
void BM_QSettings_Write100KeysSyncEach(benchmark::State& state)
{
    const QString file = fixture().qsettingsWriteFile;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QSettings settings(file, QSettings::IniFormat);
        for (int i = 0; i < 100; ++i) {
            settings.setValue(QStringLiteral("Section%1/Key%2").arg(i % kSections).arg(i),
                              QString::number(round * 1000 + i));
            settings.sync();
        }
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// QSettings' usual way: one file write for the whole batch.
void BM_QSettings_Write100KeysSyncOnce(benchmark::State& state)
{
    const QString file = fixture().qsettingsWriteFile;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QSettings settings(file, QSettings::IniFormat);
        for (int i = 0; i < 100; ++i)
            settings.setValue(QStringLiteral("Section%1/Key%2").arg(i % kSections).arg(i),
                              QString::number(round * 1000 + i));
        settings.sync();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

void BM_Profile_ListSections(benchmark::State& state)
{
    const QString file = fixture().profileFile;
    std::vector<QChar> buf(fixture().text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            profile::GetPrivateProfileSectionNamesW(buf.data(), quint32(buf.size()), file));
}

void BM_QSettings_ListSections(benchmark::State& state)
{
    const QString file = fixture().qsettingsFile;
    for (auto _ : state) {
        QSettings settings(file, QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.childGroups());
    }
}

BENCHMARK(BM_Profile_Read1000Keys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Profile_Read1000KeysJustWritten)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Profile_Read1000KeysJustReplaced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QSettings_Read1000Keys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Profile_Write100Keys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_Write100KeysAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSettings_Write100KeysSyncEach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QSettings_Write100KeysSyncOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_ListSections)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Profile_WriteOneKeyIn20KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Profile_WriteOneKeyIn50MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QSettings_ListSections)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::pair<const char*, const char*> pairs[] = {
        {"BM_Profile_Read1000Keys", "BM_QSettings_Read1000Keys"},
        {"BM_Profile_Read1000KeysJustWritten", "BM_QSettings_Read1000Keys"},
        {"BM_Profile_Read1000KeysJustReplaced", "BM_QSettings_Read1000Keys"},
        {"BM_Profile_Write100Keys", "BM_QSettings_Write100KeysSyncEach"},
        {"BM_Profile_Write100Keys", "BM_QSettings_Write100KeysSyncOnce"},
        {"BM_Profile_ListSections", "BM_QSettings_ListSections"},
    };
    std::printf("\nprofile / QSettings (real time; below 1 means the profile functions are faster)\n");
    for (const auto& [ours, theirs] : pairs) {
        const auto a = reporter.nanoseconds.find(ours);
        const auto b = reporter.nanoseconds.find(theirs);
        if (a == reporter.nanoseconds.end() || b == reporter.nanoseconds.end() || b->second <= 0)
            continue;
        std::printf("  %-36s / %-36s %8.3f\n", ours, theirs, a->second / b->second);
    }
    const auto large = reporter.nanoseconds.find("BM_Profile_WriteOneKeyIn50MB");
    const auto small = reporter.nanoseconds.find("BM_Profile_WriteOneKeyIn20KB");
    if (large != reporter.nanoseconds.end() && small != reporter.nanoseconds.end() && small->second > 0)
        std::printf("one changed key saved in a 50 MB file: %.0f ms, %.1f times the save in the 20 KB file\n",
                    large->second / 1e6, large->second / small->second);
    benchmark::Shutdown();
    return 0;
}
