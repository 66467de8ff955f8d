#include "app/mMain.h"
#include <gtest/gtest.h>

namespace {

struct HostCase {
    const char16_t* address;
    bool withScheme;
    const char16_t* host;
    const char16_t* trimmed;
};

TEST(GetUrlHost, CasesTable)
{
    const HostCase cases[] = {
        {u"http://www.example.com/a/b", false, u"www.example.com", u"http://www.example.com/a/b"},
        {u"https://example.com:8443/x", false, u"example.com", u"https://example.com:8443/x"},
        {u"https://example.com/x", true, u"https://example.com", u"https://example.com/x"},
        {u"http://example.com/x", true, u"http://example.com", u"http://example.com/x"},
        {u"  http://中文.cn/页  ", false, u"中文.cn", u"http://中文.cn/页"},
        {u"http://a/", false, u"a", u"http://a/"},
        {u"http://example.com/p?q=a:b", false, u"example.com", u"http://example.com/p?q=a:b"},
        // No "/" after the host: no host.
        {u"http://example.com", false, u"", u"http://example.com"},
        {u"http://example.com:80", false, u"", u"http://example.com:80"},
        // Other schemes, capitals and short texts give nothing.
        {u"ftp://example.com/", false, u"", u"ftp://example.com/"},
        {u"HTTP://example.com/", false, u"", u"HTTP://example.com/"},
        {u"http://", false, u"", u"http://"},
        {u"", false, u"", u""},
    };
    for (const HostCase& c : cases) {
        QString address = QString::fromUtf16(c.address);
        EXPECT_EQ(GetUrlHost(address, c.withScheme), QString::fromUtf16(c.host))
            << QString::fromUtf16(c.address).toStdString();
        EXPECT_EQ(address, QString::fromUtf16(c.trimmed));
    }
}

TEST(ReadBoolSetting, NumbersBelowOneFromZeroAreFalseEverythingElseTrue)
{
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"0.5", false}, {"1", true},     {"2", true},
        {"-1", true}, {"word", true}, {"", true},      {" 0 ", false},
        {"1.0", true}, {"0.99", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadBoolSetting(QString::fromLatin1(text)), expected) << text;
}

} // namespace
