// The value forms all settings code shares: how flags, numbers and texts
// are written to the settings files and read back from them.
#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// "1" for any non-zero value, else "0".
QString BoolFromInteger(int32_t value);
// A flag read back: true only for exactly 1.
inline bool FlagIsOne(int32_t value) { return value == 1; }
// A boolean in memory: -1 for true, 0 for false.
inline int16_t VbBool(bool on) { return on ? int16_t(-1) : int16_t(0); }
// Decimal digits, a blank in front for 0 and above (" 5", "-3").
QString NumberWithBlank(int32_t value);
// A text taken as a number the way the settings read numbers kept as text:
// blanks around it, an optional sign, digits and an optional fraction
// (rounded half to even). Nothing when the text is no number or the result
// lies outside minValue..maxValue.
std::optional<int32_t> TextToNumber(const QString& text,
                                    int64_t minValue = INT32_MIN,
                                    int64_t maxValue = INT32_MAX);
// A single-precision number in its decimal text form, at most 7
// significant digits ("1234", "83.33334").
QString SingleText(float value);
