// Code page 936 conversions both ways. Contracts: valid GBK survives the
// round trip byte for byte; the length helper agrees with the conversion;
// a fitted prefix is a prefix, within its limit and never splits a
// character; the validity test agrees with the decoder.
#include "FuzzSupport.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = codepage::fromAnsi(bytes);
    FUZZ_CHECK(text.size() <= bytes.size(), "decoding made more characters than bytes");
    if (codepage::isValidAnsi(bytes)) {
        FUZZ_CHECK(codepage::toAnsi(text) == bytes, "valid GBK did not survive the round trip");
    }

    // The same bytes taken as UTF-16 text.
    const QString wide = QString::fromUtf16(reinterpret_cast<const char16_t*>(data), qsizetype(size / 2));
    const QByteArray ansi = codepage::toAnsi(wide);
    FUZZ_CHECK(codepage::ansiLength(wide) == ansi.size(), "the length helper disagrees");
    FUZZ_CHECK(codepage::isValidAnsi(ansi), "the conversion made invalid GBK");
    const qsizetype limit = size ? data[0] : 0;
    const QByteArray fitted = codepage::toAnsiFitting(wide, limit);
    FUZZ_CHECK(fitted.size() <= limit, "a fitted text is over its limit");
    FUZZ_CHECK(ansi.startsWith(fitted), "a fitted text is no prefix");
    FUZZ_CHECK(codepage::isValidAnsi(fitted), "a fitted text splits a character");
    FUZZ_CHECK(codepage::toAnsi(codepage::fromAnsi(ansi)) == ansi, "converted text does not round-trip");
    return 0;
}
