// The encoding of a page that declares none, decided from the Content-Type
// of its answer and its bytes, fed arbitrary input. Contracts: the answer is
// empty exactly when the Content-Type names a charset or the bytes begin
// with a byte-order mark, else UTF-8 exactly when the bytes are valid UTF-8
// (they survive a round trip through UTF-16 unchanged), else GBK; a named
// charset comes back without surrounding blanks.
#include "FuzzSupport.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const qsizetype split = in.Byte();
    const QByteArray rest = in.Rest();
    const QString contentType = QString::fromUtf8(rest.left(split));
    const QByteArray body = rest.mid(split);

    const QString charset = codepage::charsetOfContentType(contentType);
    FUZZ_CHECK(charset == charset.trimmed(), "a charset with blanks around it");
    const bool bom = body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE");
    const QString encoding = codepage::undeclaredPageEncoding(contentType, body);
    if (!charset.isEmpty() || bom) {
        FUZZ_CHECK(encoding.isEmpty(), "a declared page was given an encoding");
        return 0;
    }
    // Valid UTF-8, and only that, comes back unchanged from a round trip.
    const bool valid = QString::fromUtf8(body).toUtf8() == body;
    FUZZ_CHECK(codepage::isValidUtf8(body) == valid, "UTF-8 validity differs from the round trip");
    FUZZ_CHECK(encoding == (valid ? QStringLiteral("UTF-8") : QStringLiteral("GBK")), "an undeclared page read in the wrong encoding");
    return 0;
}
