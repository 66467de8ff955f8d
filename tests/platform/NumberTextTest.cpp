/*
 * Runs a table of texts through four readers and a second table through ScanNumber, so that each
 * row shows where the readers part ways. Both integer readers drop a fraction, but past 32 bits
 * LeadingInt wraps while LeadingIntOrZero gives 0. LeadingDecimal takes the number at the start,
 * and WholeDecimal gives a value only when nothing but blanks surrounds it.
 */
#include "platform/numbertext.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace numbertext;

// Odd inputs through every reader of the one scanner.
TEST(NumberText, ReadersOverOddInputs)
{
    struct Case {
        QString text;
        qint32 leadingInt;
        qint32 orZero;
        double leadingDecimal;
        // Empty means WholeDecimal must return no value, which is not the same as 0: "-0" expects
        // 0, "-" expects nothing.
        std::optional<double> whole;
    };
    // Also far beyond a double's range of about 1.8e308, so the decimal readers must give infinity
    // with its sign.
    const QString nines(2000, u'9');
    const Case cases[] = {
        {QStringLiteral(" 12abc"), 12, 12, 12, {}},
        {QStringLiteral("\t\r\n 7"), 7, 7, 7, 7},
        {QStringLiteral("1e3"), 1, 1, 1, {}},
        {QStringLiteral("inf"), 0, 0, 0, {}},
        {QStringLiteral("nan"), 0, 0, 0, {}},
        {QStringLiteral("-0"), 0, 0, 0, 0},
        {QString(), 0, 0, 0, {}},
        {QStringLiteral("   "), 0, 0, 0, {}},
        {QStringLiteral("-"), 0, 0, 0, {}},
        {QStringLiteral("+3"), 3, 3, 3, 3},
        {QStringLiteral("12.75px"), 12, 12, 12.75, {}},
        {QStringLiteral(" -2.5 "), -2, -2, -2.5, -2.5},
        {QStringLiteral(".5"), 0, 0, 0.5, 0.5},
        {QStringLiteral("5."), 5, 5, 5, 5},
        {QStringLiteral("1 2"), 1, 1, 1, {}},
        {QStringLiteral("0x1F"), 0, 0, 0, {}},
        {QStringLiteral("\u0661\u0662"), 0, 0, 0, {}}, // digits of another script are not digits
        {QStringLiteral("\u30007"), 0, 0, 0, {}},     // an ideographic space is no blank
        // 32-bit wrap, as the profile functions read: 2^32 + 1.
        {QStringLiteral("4294967297"), 1, 0, 4294967297.0, 4294967297.0},
        {QStringLiteral("2147483648"), INT32_MIN, 0, 2147483648.0, 2147483648.0},
        // 10^2000 is a multiple of 2^32, so 2,000 nines wrap to -1.
        {nines, -1, 0, HUGE_VAL, HUGE_VAL},
        {QLatin1Char('-') + nines, 1, 0, -HUGE_VAL, -HUGE_VAL},
        {QString(1999, u'0') + u'7', 7, 7, 7, 7},
        {QStringLiteral("-2147483648"), INT32_MIN, INT32_MIN, -2147483648.0, -2147483648.0},
    };
    for (const Case& c : cases) {
        // Cut to 20 characters, or a failure would print all 2,000 nines.
        SCOPED_TRACE(c.text.left(20).toStdString());
        EXPECT_EQ(LeadingInt(c.text), c.leadingInt);
        EXPECT_EQ(LeadingIntOrZero(c.text), c.orZero);
        EXPECT_EQ(LeadingDecimal(c.text), c.leadingDecimal);
        EXPECT_EQ(WholeDecimal(c.text), c.whole);
    }
}

TEST(NumberText, ScanEndsAfterTheNumber)
{
    struct Case {
        const char16_t* text;
        bool withFraction;
        // Index just past the number: two blanks and "12.5" end at 6, or at 4 without the
        // fraction. With no digit it is 0, even after blanks or a sign were passed.
        qsizetype end;
    };
    const Case cases[] = {
        {u"  12.5x", true, 6}, {u"  12.5x", false, 4}, {u"-x", true, 0}, {u"+.", true, 0}, {u"9", true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanNumber(c.text, c.withFraction).end, c.end) << QString::fromUtf16(c.text).toStdString();
}

} // namespace
