// The text shown for an address, fed arbitrary text. Contracts: loading the
// text shown sends the bytes the address sends; the text shown depends only
// on those bytes (the exact form shows the same, capitals aside); showing the text shown
// changes nothing; and for an address it never shows a control character,
// an invisible one or a line or paragraph separator by itself.
#include "FuzzSupport.h"
#include "platform/addresstext.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString shown = addresstext::ForDisplay(address);
    const QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty()) {
        FUZZ_CHECK(shown == address, "a text that is no address was changed");
        return 0;
    }
    const QString exact = addresstext::ExactAddress(url);
    FUZZ_CHECK(addresstext::ExactAddress(QUrl(shown)) == exact, "the text shown loads other bytes");
    // (An address with nothing to decode keeps the capitals it was given.)
    FUZZ_CHECK(addresstext::ForDisplay(exact).compare(shown, Qt::CaseInsensitive) == 0,
               "the exact form is shown otherwise");
    FUZZ_CHECK(addresstext::ForDisplay(shown) == shown, "showing the text shown changed it");
    for (const char32_t c : shown.toUcs4()) {
        const QChar::Category k = QChar::category(c);
        FUZZ_CHECK(c >= 0x20 && (c < 0x7F || c >= 0xA0) && k != QChar::Other_Format && k != QChar::Separator_Line
                       && k != QChar::Separator_Paragraph,
                   "a control or invisible character is shown");
    }
    return 0;
}
