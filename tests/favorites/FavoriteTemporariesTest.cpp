// A favourites folder is cleared of the temporaries that killed saves of
// its shortcuts left, and only of those: a live save's, a young one and
// every file of the user's stay, and no menu ever lists a temporary.
#include "favorites/mFavorites.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

namespace favorite_temporaries {

void put(const QString& path, qint64 ageSeconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[InternetShortcut]\r\nURL=http://half");
    f.close();
    if (ageSeconds) {
        struct timeval then[2] {};
        ::gettimeofday(&then[0], nullptr);
        then[0].tv_sec -= ageSeconds;
        then[1] = then[0];
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), then), 0);
    }
}

struct Leftover {
    const char* name;
    qint64 age;  // seconds since its last change
    bool held;   // a live save holds it locked
    bool stays;
};

TEST(FavoriteTemporaries, StaleOnesOfOursGoWhenTheFolderIsListedOrWritten)
{
    constexpr qint64 old = 2 * 3600;
    const Leftover table[] = {
        {".新闻.url.aB3xZ9", old, false, false},  // a killed save's
        {".Page.URL.000000", old, false, false},   // the suffix in any case
        {".a.url.Young1", 60, false, true},        // perhaps a save of an older version still at work
        {".b.url.Hq7Lm2", old, true, true},        // a live save's
        {".c.url.bak", old, false, true},          // the user's, alike in name only
        {".d.url.aB3xZ", old, false, true},
        {".e.url.ab-xz9", old, false, true},
        {"f.url.aB3xZ9", old, false, true},
        {".g.url.aB3xZ9.old", old, false, true},
        {".notes.txt.aB3xZ9", old, false, true},   // no shortcut's
        {"..url.aB3xZ9", old, false, true},
        {"h.url", old, false, true},               // favourites
        {".hidden.url", old, false, true},
    };
    QTemporaryDir dir;
    std::vector<int> holders;
    for (const Leftover& l : table) {
        const QString path = dir.filePath(QString::fromUtf8(l.name));
        put(path, l.age);
        if (l.held) {
            holders.push_back(::open(QFile::encodeName(path).constData(), O_RDONLY));
            ASSERT_EQ(::flock(holders.back(), LOCK_EX | LOCK_NB), 0);
        }
    }
    // A link of the pattern is never followed nor removed.
    ASSERT_TRUE(QFile::link(dir.filePath("h.url"), dir.filePath(".i.url.Lnk123")));

    // The menu's listing, with hidden files shown: favourites only.
    const QStringList listed = ListFavoriteEntries(dir.path(), true, true);
    EXPECT_EQ(listed, QStringList({".hidden.url", "h.url"}));
    for (const Leftover& l : table)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromUtf8(l.name))), l.stays) << l.name;
    EXPECT_TRUE(QFileInfo(dir.filePath(".i.url.Lnk123")).isSymLink());

    // Once its save is gone, the next write of the folder takes it.
    for (int fd : holders)
        ::close(fd);
    put(dir.filePath(".j.url.aB3xZ9"), old);
    ASSERT_TRUE(shell::WriteInternetShortcut(dir.filePath("new.url"), QStringLiteral("http://example.cn/")));
    EXPECT_FALSE(QFile::exists(dir.filePath(".b.url.Hq7Lm2")));
    EXPECT_FALSE(QFile::exists(dir.filePath(".j.url.aB3xZ9")));
    EXPECT_TRUE(QFile::exists(dir.filePath(".a.url.Young1")));
    EXPECT_EQ(ListFavoriteEntries(dir.path(), true, false), QStringList({"h.url", "new.url"}));
}

} // namespace favorite_temporaries
