// Numbers at the start of a text, as the settings files and the profile
// functions read them. One scanner serves every reader; the readers differ
// only in what they make of the digits it finds.
#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace numbertext {

// Blanks that the profile functions skip and strip: space, tab, line
// breaks, vertical tab and form feed.
bool IsBlank(QChar c);

// What a text begins with: blanks, an optional sign, decimal digits (ASCII)
// and, when asked for, a point with more digits. `end` is the index of the
// first character after the number, or 0 when there is no digit at all.
struct Scan {
    bool negative = false;
    QStringView whole;
    QStringView fraction;
    qsizetype end = 0;
    bool HasDigits() const { return !whole.isEmpty() || !fraction.isEmpty(); }
};
Scan ScanNumber(QStringView text, bool withFraction);

// The profile functions' integer rule: the leading decimal number with an
// optional sign, wrapping at 32 bits; 0 when the text does not begin (after
// blanks) with a digit. No exponent, no "inf", no fraction.
qint32 LeadingInt(QStringView text);

// The leading number as LeadingInt scans it, but 0 when it does not fit 32
// bits: a damaged value of a list the program keeps, never a wrapped one.
qint32 LeadingIntOrZero(QStringView text);

// The leading decimal number with its fraction ("12.5abc" is 12.5), 0 when
// there is none.
double LeadingDecimal(QStringView text);

// The whole text (blanks around it allowed) as a decimal number with an
// optional fraction; nothing when anything else is in it.
std::optional<double> WholeDecimal(QStringView text);

// Bytes that are ASCII decimal digits and nothing else, at most `maxDigits`
// of them (18 at the most, so that the number fits), as a number; -1 for
// anything else (empty, too long, a sign, a blank). What the HTTP readers
// take for a length or a port.
qint64 DigitsOnly(QByteArrayView text, qsizetype maxDigits);

} // namespace numbertext
