#include "platform/addresstext.h"
#include "support/QStringPrinter.h"
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// What the address box and every other place that shows an address read,
// and what loading that text again sends.
TEST(AddressTextTest, ShowsEachComponentDecodedOnlyWhenItIsUtf8)
{
    struct Case {
        const char* address;
        const char* shown;
    };
    const Case cases[] = {
        // 天气预报 in GBK: the pair %D4%A4 alone would read as UTF-8 (Ԥ);
        // the query as a whole does not, so it keeps every escape.
        {"http://127.0.0.1:8080/s?wd=%CC%EC%C6%F8%D4%A4%B1%A8", "http://127.0.0.1:8080/s?wd=%CC%EC%C6%F8%D4%A4%B1%A8"},
        // The same words in UTF-8 read as words.
        {"http://a/s?wd=%E5%A4%A9%E6%B0%94%E9%A2%84%E6%8A%A5", "http://a/s?wd=天气预报"},
        // A text that already holds the wrongly decoded pair is shown by its bytes.
        {"http://a/s?wd=%CC%EC%C6%F8Ԥ%B1%A8", "http://a/s?wd=%CC%EC%C6%F8%D4%A4%B1%A8"},
        // Each component is judged on its own: a UTF-8 path and fragment with a GBK query.
        {"http://a/%E4%B8%AD%E6%96%87/x?q=%D6%D0&r=1#%E4%B8%AD", "http://a/中文/x?q=%D6%D0&r=1#中"},
        {"http://a/%D6%D0/x?q=%E4%B8%AD#%D6%D0", "http://a/%D6%D0/x?q=中#%D6%D0"},
        // Escapes of ASCII characters never turn into the characters.
        {"http://a/a%2Fb%20c%25d/%E4%B8%AD", "http://a/a%2Fb%20c%25d/中"},
        {"http://a/p?a=%E4%B8%AD%26b%3Dc%23d%3F%20e", "http://a/p?a=中%26b%3Dc%23d%3F%20e"},
        {"http://a/p?%0A%E4%B8%AD%7F", "http://a/p?%0A中%7F"},
        // Invalid UTF-8: a cut sequence, an overlong form, a lone trail byte.
        {"http://a/%E4%B8?x=%C0%AF#%80", "http://a/%E4%B8?x=%C0%AF#%80"},
        // Characters that could be taken for others stay escaped: a bidi
        // override, a no-break space, a zero-width space, a full-width slash.
        {"http://a/%E2%80%AEfdp.exe?%C2%A0%E2%80%8B%EF%BC%8F%E4%B8%AD", "http://a/%E2%80%AEfdp.exe?%C2%A0%E2%80%8B%EF%BC%8F中"},
        // An internationalised host reads as its letters; one in Cyrillic
        // letters that pass for Latin ones, and one mixing scripts, do not.
        {"http://xn--fiqs8s.cn/%E4%B8%AD", "http://中国.cn/中"},
        {"http://user@xn--fiqs8s.cn:81/", "http://user@中国.cn:81/"},
        {"http://xn--80ak6aa92e.com/", "http://xn--80ak6aa92e.com/"},
        {"http://xn--pple-43d.com/", "http://xn--pple-43d.com/"},
        // Others as they are, capitals kept where there is nothing to decode.
        {"HTTPS://Video.example/Watch?v=Q1", "HTTPS://Video.example/Watch?v=Q1"},
        {"about:blank", "about:blank"},
        {"http://[::1]:8080/%E4%B8%AD?", "http://[::1]:8080/中?"},
        {"", ""},
        {"不是网址", "不是网址"},
    };
    for (const Case& c : cases) {
        const QString address = QString::fromUtf8(c.address);
        const QString shown = addresstext::ForDisplay(address);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.address;
        // What the user loads from the text shown is what the address loads.
        if (!address.isEmpty())
            EXPECT_EQ(QUrl::fromUserInput(shown).toString(QUrl::FullyEncoded),
                      QUrl::fromUserInput(address).toString(QUrl::FullyEncoded))
                << c.address;
    }
}

TEST(AddressTextTest, ExactAddressKeepsTheBytesThatAreLoaded)
{
    // Held, stored and handed on in this form: nothing decoded, so a file in
    // the GBK code page holds it, and it loads the same bytes again.
    const QUrl gbk(QStringLiteral("http://a/s?wd=%CC%EC%C6%F8%D4%A4%B1%A8"));
    EXPECT_EQ(addresstext::ExactAddress(gbk), QStringLiteral("http://a/s?wd=%CC%EC%C6%F8%D4%A4%B1%A8"));
    const QUrl typed = QUrl::fromUserInput(QStringLiteral("http://中国.cn/中 文?q=Ԥ"));
    EXPECT_EQ(addresstext::ExactAddress(typed), QStringLiteral("http://xn--fiqs8s.cn/%E4%B8%AD%20%E6%96%87?q=%D4%A4"));
}

} // namespace
