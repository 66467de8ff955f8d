// The page's site-icon decisions: when a cached icon is fetched again, which
// page addresses are fetched for, which icon link of the head is taken and
// what the icon fetcher is given.
#include "pagehost/mSiteIcons.h"

#include <gtest/gtest.h>

namespace {

TEST(SiteIconDecisions, FetchDueForMissingInvalidOrOldIcons)
{
    EXPECT_TRUE(pagehost::IconFetchDue(false, 0, 0));
    EXPECT_TRUE(pagehost::IconFetchDue(true, 0, 0.1));  // not an icon file
    EXPECT_FALSE(pagehost::IconFetchDue(true, 1, 6.99)); // 6 whole days
    EXPECT_TRUE(pagehost::IconFetchDue(true, 2, 7.0));
    EXPECT_TRUE(pagehost::IconFetchDue(true, 1, 30));
}

TEST(SiteIconDecisions, AddressesFetchedFor)
{
    struct Case {
        const char* address;
        const char* caption;
        bool allowed;
    } const cases[] = {
        {"http://a.cn/", "A", true},
        {"https://a.cn/x", "A", true},
        {"HTTP://A.CN/", "A", true}, // the scheme is compared lower-cased
        {"ftp://a.cn/", "A", false},
        {"file:///tmp/a.html", "A", false},
        {"http://a.cn/setup.exe", "A", false},
        {"http://a.cn/x.ZIP", "A", false},
        {"http://a.cn/x.rar", "A", false},
        {"https:/", "A", false}, // shorter than 8
        {"http://a", "A", true},
        {"about:blank", "A", false},
        {"http://a.cn/", "", false},
        {"http://a.cn/", "about:blank", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pagehost::IconFetchAllowed(QString::fromUtf8(c.address), QString::fromUtf8(c.caption)), c.allowed)
            << c.address << " / " << c.caption;
}

TEST(SiteIconDecisions, IconLinkOfTheHead)
{
    using Links = QList<QPair<QString, QString>>;
    const QString page = QStringLiteral("http://h.cn:8080/dir/page.html");
    struct Case {
        Links links;
        const char* expected;
    } const cases[] = {
        {{{"icon", "/img/site.ico"}}, "http://h.cn:8080/img/site.ico"},
        {{{"shortcut icon", "favicon.ico"}}, "http://h.cn:8080/favicon.ico"},
        {{{"ICON", "\\x.ico"}}, "http://h.cn:8080\\x.ico"},
        {{{"icon", "https://cdn.cn/a.ico"}}, "https://cdn.cn/a.ico"},
        // Pictures of every kind; the fetcher finds out whether it is one.
        {{{"icon", "/a.png"}}, "http://h.cn:8080/a.png"},
        {{{"icon", "/A.ICO"}}, "http://h.cn:8080/A.ICO"},
        {{{"icon", "https://cdn.cn/i.svg?v=2"}}, "https://cdn.cn/i.svg?v=2"},
        {{{"icon", "//cdn.cn/i.gif"}}, "http://cdn.cn/i.gif"},
        {{{"stylesheet", "/s.ico"}, {"icon", ""}, {"apple-touch-icon", "/t.ico"}}, ""},
        // Nothing on the web to fetch: the next link.
        {{{"icon", "data:image/png;base64,iVBORw0KGgo="}, {"icon", "javascript:alert(1)"}, {"icon", "/second.jpg"}},
         "http://h.cn:8080/second.jpg"},
        {{{"icon", "data:image/png;base64,iVBORw0KGgo="}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pagehost::ChooseIconLink(c.links, page), QString::fromUtf8(c.expected)) << c.expected;
    // The scheme of an https page.
    EXPECT_EQ(pagehost::ChooseIconLink({{QStringLiteral("icon"), QStringLiteral("/i.ico")}},
                                       QStringLiteral("https://s.cn/")),
              QStringLiteral("https://s.cn/i.ico"));
}

TEST(SiteIconDecisions, WhatTheFetcherIsGiven)
{
    EXPECT_EQ(pagehost::IconAddressForFetch(QStringLiteral("/FAVICON.ico")), QString());
    EXPECT_EQ(pagehost::IconAddressForFetch(QStringLiteral("favicon.ico")), QString());
    EXPECT_EQ(pagehost::IconAddressForFetch(QStringLiteral("\\favicon.ico")), QString());
    EXPECT_EQ(pagehost::IconAddressForFetch(QStringLiteral("http://h.cn/favicon.ico")),
              QStringLiteral("http://h.cn/favicon.ico"));
    // The way the pages take comes first; each address is one argument, as
    // it stands (no shell, no case change), behind it.
    const QString page = QStringLiteral("http://H.cn/P");
    const QString hostile = QStringLiteral("http://h.cn/a b;$(rm -rf x)\"'.ico");
    using webctl::ProxyAccess;
    struct Case {
        webctl::ProxyWay way;
        QStringList expected;
    } const cases[] = {
        {{ProxyAccess::Named, QStringLiteral("127.0.0.1"), 40001},
         {QStringLiteral("--proxy"), QStringLiteral("127.0.0.1"), QStringLiteral("40001"), page, hostile}},
        {{ProxyAccess::Named, QStringLiteral("::1"), 8080},
         {QStringLiteral("--proxy"), QStringLiteral("::1"), QStringLiteral("8080"), page, hostile}},
        {{ProxyAccess::Direct, QString(), 0}, {QStringLiteral("--direct"), page, hostile}},
        {{ProxyAccess::System, QString(), 0}, {QStringLiteral("--system"), page, hostile}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pagehost::FavgrabArguments(c.way, page, hostile), c.expected) << c.expected.join(u' ').toStdString();
    // An icon address that looks like a way is still the icon address.
    EXPECT_EQ(pagehost::FavgrabArguments({ProxyAccess::Direct, QString(), 0}, page, QStringLiteral("--proxy")),
              (QStringList{QStringLiteral("--direct"), page, QStringLiteral("--proxy")}));
}

TEST(SiteIconDecisions, OneFetchPerHostAtATime)
{
    pagehost::IconFetches fetches;
    EXPECT_TRUE(fetches.Begin(QStringLiteral("a.cn"), 0));
    EXPECT_FALSE(fetches.Begin(QStringLiteral("a.cn"), 100));  // under way
    EXPECT_FALSE(fetches.Begin(QStringLiteral("A.CN"), 100));  // host names ignore case
    EXPECT_TRUE(fetches.Begin(QStringLiteral("b.cn"), 100));   // another host
    fetches.End(QStringLiteral("A.cn"));
    EXPECT_TRUE(fetches.Begin(QStringLiteral("a.cn"), 200));   // the first one ended
    // A fetch whose end never came counts as over after the fetcher's limit.
    EXPECT_FALSE(fetches.Begin(QStringLiteral("b.cn"), 100 + pagehost::IconFetches::kStaleMs - 1));
    EXPECT_TRUE(fetches.Begin(QStringLiteral("b.cn"), 100 + pagehost::IconFetches::kStaleMs));
}

} // namespace
