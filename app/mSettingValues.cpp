/*
 * Converts setting values to and from their stored text; TextToNumber trims first, so it reads
 * back what NumberWithBlank writes.
 */
#include "app/mSettingValues.h"

#include "platform/numbertext.h"

#include <algorithm>

QString BoolFromInteger(int32_t value) { return value != 0 ? QStringLiteral("1") : QStringLiteral("0"); }

// The blank takes the place of a minus sign: 7 gives " 7", -7 gives "-7".
QString NumberWithBlank(int32_t value)
{
    return value >= 0 ? QLatin1Char(' ') + QString::number(value) : QString::number(value);
}

std::optional<int32_t> TextToNumber(const QString& text, int64_t minValue, int64_t maxValue)
{
    const QString t = text.trimmed();
    const numbertext::Scan s = numbertext::ScanNumber(t, true);
    // More than 12 digits cannot fit any range we are asked for.
    if (!s.HasDigits() || s.end != t.size() || s.whole.size() > 12)
        return std::nullopt;
    // Twelve digits at most, so 64 bits cannot overflow.
    int64_t whole = 0;
    for (QChar c : s.whole)
        whole = whole * 10 + (c.unicode() - u'0');
    // The fraction rounds half to even, decided on its digits.
    const QStringView frac = s.fraction;
    if (!frac.isEmpty()) {
        const int first = frac[0].unicode() - u'0';
        const bool restNonZero =
            std::any_of(frac.begin() + 1, frac.end(), [](QChar c) { return c != u'0'; });
        // 2.5 stays 2, 3.5 becomes 4, 2.51 becomes 3.
        if (first > 5 || (first == 5 && (restNonZero || whole % 2 != 0)))
            ++whole;
    }
    // The range applies after rounding; limits within 32 bits keep the final cast lossless.
    const int64_t value = s.negative ? -whole : whole;
    if (value < minValue || value > maxValue)
        return std::nullopt;
    return int32_t(value);
}

QString SingleText(float value)
{
    // Seven significant digits hide the widening error: 0.1f gives "0.1".
    return QString::number(double(value), 'g', 7);
}
