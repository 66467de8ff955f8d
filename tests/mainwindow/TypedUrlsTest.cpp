/*
 * Checks the typed-address history in three steps: adding an address to a list in memory, finding
 * a completion for what is being typed, and storing the list in the registry. The first two work
 * on plain string lists and need no set-up. The store test points CORVANE_REGISTRY_DIR at a
 * temporary folder before its first registry call. It then writes with the raw registry functions
 * and reads with ReadTypedUrls, and the other way round, so each side is checked against the
 * stored form itself.
 */
#include "mainwindow/mTypedUrls.h"

#include "app/mReg.h"
#include "platform/registry.h"
#include "support/ScopedEnv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }

TEST(AddTypedUrl, MovesToHeadKeepingSpellingAndOrder)
{
    QStringList h = {"a.com", "B.com", "c.com"};
    QString addr = "  b.COM ";
    // The match ignores case and outer blanks. The list keeps its stored spelling "B.com", while
    // the caller's string keeps the typed one.
    EXPECT_TRUE(AddTypedUrlTo(h, addr));
    EXPECT_EQ(addr, QStringLiteral("b.COM")); // trimmed in place
    EXPECT_EQ(h, QStringList({"B.com", "a.com", "c.com"}));

    QString n = "d.com";
    EXPECT_TRUE(AddTypedUrlTo(h, n));
    EXPECT_EQ(h, QStringList({"d.com", "B.com", "a.com", "c.com"}));

    // Already first in a longer history: unchanged, the list is not rebuilt.
    QString first = "D.COM";
    EXPECT_FALSE(AddTypedUrlTo(h, first));
    EXPECT_EQ(h, QStringList({"d.com", "B.com", "a.com", "c.com"}));

    // Twice in the history: the later one moves, the earlier one stays.
    QStringList twice = {"x", "y", "X"};
    QString x = "x";
    AddTypedUrlTo(twice, x);
    EXPECT_EQ(twice, QStringList({"X", "x", "y"}));

    QString blank = "   ";
    EXPECT_FALSE(AddTypedUrlTo(h, blank));
    EXPECT_EQ(h.size(), 4);
}

TEST(TypedUrlCompletion, CandidateAndMatch)
{
    const QStringList history = {"http://www.sina.com.cn/", "www.163.com", "https://www.baidu.com/"};
    const QStringList list = CompletionForm(history);
    EXPECT_EQ(list, QStringList({"www.sina.com.cn/", "www.163.com", "https://www.baidu.com/"}));
    // "WWW" begins entries 0 and 1, and the first one wins.
    EXPECT_EQ(FindCompletion(list, "WWW"), 0);
    EXPECT_EQ(FindCompletion(list, "www.1"), 1);
    EXPECT_EQ(FindCompletion(list, "zzz"), -1);
    // The selection is cut out of the text wherever it stands.
    EXPECT_EQ(CompletionCandidate("abcdef", 2, 2, QChar('x')), QStringLiteral("abefx"));
    // The typed character goes to the end of what is left, not into the cut. With a selection
    // length of 0 nothing is cut.
    EXPECT_EQ(CompletionCandidate("www.s", 5, 0, QChar('i')), QStringLiteral("www.si"));
}

TEST(TypedUrlStore, RoundTripThroughTheRegistry)
{
    QTemporaryDir dir;
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", dir.path().toLocal8Bit());
    const QString key = QString::fromUtf16(kTypedUrlsKey);
    // A DWORD value among the strings is skipped.
    HKEY k = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, key, &k), 0);
    // The sizes count the closing NUL: 9 + 1 and 4 + 1 bytes.
    const QByteArray a("http://a/\0", 10), b("b.cn\0", 5);
    const quint32 dw = 7;
    RegSetValueEx(k, "url1", REG_SZ, reinterpret_cast<const quint8*>(a.data()), quint32(a.size()));
    RegSetValueEx(k, "count", REG_DWORD, reinterpret_cast<const quint8*>(&dw), 4);
    RegSetValueEx(k, "url2", REG_SZ, reinterpret_cast<const quint8*>(b.data()), quint32(b.size()));
    RegCloseKey(k);
    EXPECT_EQ(ReadTypedUrls(), QStringList({"http://a/", "b.cn"}));

    SaveTypedUrls({S(u"中文.cn"), "x.com"});
    QStringList names;
    QList<qint32> types;
    EnumRegistryValues(HKEY_CURRENT_USER, key, names, types);
    // A save replaces the key's values: "count" is gone and the numbering starts again at url1.
    EXPECT_EQ(names, QStringList({"url1", "url2"}));
    EXPECT_EQ(ReadTypedUrls(), QStringList({S(u"中文.cn"), "x.com"}));
    // The stored bytes: code page 936 with one NUL.
    ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, key, &k), 0);
    quint8 buf[16] = {};
    // len goes in as the room in buf and comes back as the bytes stored: 2 + 2 for the two
    // characters, 3 for ".cn", 1 for the NUL.
    quint32 type = 0, len = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, "url1", &type, buf, &len), 0);
    RegCloseKey(k);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), int(len)), QByteArray("\xD6\xD0\xCE\xC4.cn\0", 8));

    SaveTypedUrls({});
    EXPECT_TRUE(ReadTypedUrls().isEmpty());
}

} // namespace
