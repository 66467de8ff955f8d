#include "app/mSettingValues.h"

#include <algorithm>

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString FlagText(int32_t value) { return value != 0 ? QStringLiteral("1") : QStringLiteral("0"); }

QString NumberWithBlank(int32_t value)
{
    return value >= 0 ? QLatin1Char(' ') + QString::number(value) : QString::number(value);
}

std::optional<int32_t> TextToNumber(const QString& text, int64_t minValue, int64_t maxValue)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-')) {
        negative = t.at(i) == u'-';
        ++i;
    }
    const qsizetype digitsBegin = i;
    // Whole part; more than 12 digits cannot fit any range we are asked for.
    int64_t whole = 0;
    while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128) {
        if (i - digitsBegin >= 12)
            return std::nullopt;
        whole = whole * 10 + (t.at(i).unicode() - u'0');
        ++i;
    }
    bool anyDigit = i > digitsBegin;
    // Fraction: rounded half to even.
    bool roundUp = false;
    if (i < t.size() && t.at(i) == u'.') {
        ++i;
        const qsizetype fracBegin = i;
        while (i < t.size() && t.at(i).isDigit() && t.at(i).unicode() < 128)
            ++i;
        const QString frac = t.mid(fracBegin, i - fracBegin);
        anyDigit = anyDigit || !frac.isEmpty();
        if (!frac.isEmpty()) {
            const int first = frac.at(0).unicode() - u'0';
            const bool restNonZero = frac.size() > 1 &&
                std::any_of(frac.begin() + 1, frac.end(), [](QChar c) { return c != u'0'; });
            if (first > 5 || (first == 5 && restNonZero))
                roundUp = true;
            else if (first == 5)
                roundUp = (whole % 2) != 0;
        }
    }
    if (!anyDigit || i != t.size())
        return std::nullopt;
    if (roundUp)
        ++whole;
    const int64_t value = negative ? -whole : whole;
    if (value < minValue || value > maxValue)
        return std::nullopt;
    return int32_t(value);
}

int32_t LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    int64_t value = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > int64_t(INT32_MAX) + 1)
            return 0;
        ++i;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;
    return int32_t(value);
}

QString SingleText(float value)
{
    return QString::number(double(value), 'g', 7);
}

