// A file is never written larger than its reader takes: a write that would
// pass the cap fails with its reason and leaves the file as it was, so the
// next start never finds (and sets aside) a file the program wrote itself.
#include "app/cINIFile.h"
#include "app/mStores.h"
#include "platform/livelock.h"
#include "platform/plainfile.h"
#include "platform/shell.h"
#include "support/QStringPrinter.h"
#include "support/TestFiles.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Written {
    bool ok = false;
    QString reason;
};

struct Writer {
    const char* what;
    QString fileName;
    qint64 cap;
    // Writes a file whose content grows with `n` (one byte each).
    std::function<Written(const QString& path, qint64 n)> write;
    // Whether the file's own reader takes it and finds what was written.
    std::function<bool(const QString& path, qint64 n)> readBack;
};

TEST(WriteCap, AFileIsNeverWrittenPastItsReadersCap)
{
    const auto urlOf = [](qint64 n) { return QStringLiteral("http://example.com/") + QString(n, QLatin1Char('u')); };
    const Writer writers[] = {
        {"settings file (tarnwick.ini)", QStringLiteral("tarnwick.ini"), plainfile::kSettingsFileLimit,
         [](const QString& path, qint64 n) {
             cINIFile ini;
             ini.IniFile = path;
             const bool ok = ini.WriteKey(QStringLiteral("General"), QStringLiteral("big"), QString(n, QLatin1Char('v')));
             return Written{ok, cINIFile::Written(ok).reason};
         },
         [](const QString& path, qint64 n) {
             cINIFile ini;
             ini.IniFile = path;
             return IniFileState(path) == StoreState::Fine
                 && ini.ReadKey(QStringLiteral("General"), QStringLiteral("big"), QString())
                 == QString(qMin<qint64>(n, 1023), QLatin1Char('v'));
         }},
        {"favourite (.url)", QStringLiteral("a.url"), shell::kMaxInternetShortcutBytes,
         [&](const QString& path, qint64 n) {
             Written w;
             w.ok = shell::WriteInternetShortcut(path, urlOf(n), &w.reason);
             return w;
         },
         [&](const QString& path, qint64 n) {
             const shell::InternetShortcutRead r = shell::ReadInternetShortcutFile(path);
             return r.problem.isEmpty() && r.url == urlOf(n);
         }},
        {"run file", QStringLiteral("pages.state"), runfile::kMaxBytes,
         [](const QString& path, qint64 n) {
             const SaveResult r = runfile::Write(path, QByteArray(n, 'r'));
             return Written{r.ok, r.reason};
         },
         [](const QString& path, qint64 n) {
             const runfile::Found f = runfile::Look(path, true);
             return f.kind == runfile::Kind::Plain && f.bytes == QByteArray(n, 'r');
         }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(w.fileName);
        // What the file holds besides the n bytes.
        ASSERT_TRUE(w.write(path, 1).ok);
        const qint64 overhead = QFileInfo(path).size() - 1;
        for (const qint64 size : {w.cap - 1, w.cap}) {
            const Written done = w.write(path, size - overhead);
            ASSERT_TRUE(done.ok) << size << done.reason.toStdString();
            EXPECT_EQ(QFileInfo(path).size(), size);
            EXPECT_TRUE(w.readBack(path, size - overhead)) << size;
        }
        const QByteArray before = readFile(path);
        const Written refused = w.write(path, w.cap + 1 - overhead);
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.reason.contains(QStringLiteral("文件太大"))) << refused.reason.toStdString();
        EXPECT_TRUE(readFile(path) == before);
        // Nothing of the refused write is left beside it.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == w.fileName || name.endsWith(QStringLiteral(".lock"))) << name.toStdString();
    }
}

} // namespace
