// The name a download is saved under, made from whatever a server sends as
// its name (arbitrary bytes read as UTF-8 or UTF-16, or one character a
// byte as the engine gives a name sent as raw bytes) and MIME type.
// Contracts of reading a raw name: a name holding a character beyond one
// byte stays as it is; one whose bytes are valid UTF-8 becomes their UTF-8
// reading; the reading never grows the name and never brings in a
// replacement character. Contracts of the saved name, made from the raw
// name and from its reading alike: it is never empty, holds no folder part, no control or
// format character, no lone surrogate, does not start with a dot or a blank,
// fits kMaxDownloadNameBytes, and making it safe again changes nothing; a
// free name beside it is another name in the same folder; the question
// whether the desktop would run it always has an answer, for the server's
// raw name too (one holding a NUL counts as a name the desktop would run).
#include "FuzzSupport.h"
#include "platform/codepage.h"
#include "platform/downloadfile.h"

#include <QDir>

namespace {

// The contracts of a name made safe.
void CheckSafe(const QString& name, const QString& mime)
{
    FUZZ_CHECK(!name.isEmpty(), "an empty name");
    FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), "a folder part");
    FUZZ_CHECK(!name.startsWith(QLatin1Char('.')) && !name.at(0).isSpace(), "a hidden or blank start");
    FUZZ_CHECK(name != QLatin1String(".") && name != QLatin1String(".."), "a folder name");
    FUZZ_CHECK(name.toUtf8().size() <= webctl::kMaxDownloadNameBytes, "a name too long");
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        FUZZ_CHECK(c.unicode() >= 0x20 && c.category() != QChar::Other_Control, "a control character");
        FUZZ_CHECK(c.category() != QChar::Other_Format, "a format character");
        if (c.isHighSurrogate()) {
            FUZZ_CHECK(i + 1 < name.size() && name.at(i + 1).isLowSurrogate(), "a lone surrogate");
            ++i;
        } else {
            FUZZ_CHECK(!c.isLowSurrogate(), "a lone surrogate");
        }
    }
    FUZZ_CHECK(webctl::SafeDownloadName(name, mime) == name, "a safe name changes when made safe again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int form = in.Byte() % 3; // 0: UTF-8, 1: UTF-16, 2: a byte a character
    const QString mime = QString::fromLatin1(in.Bytes(40));
    const QByteArray bytes = in.Rest();
    const QString server = form == 1 ? QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2)
        : form == 2                  ? QString::fromLatin1(bytes)
                                     : QString::fromUtf8(bytes);

    // The reading of a raw name.
    const QString decoded = webctl::DecodeServerFileName(server);
    const bool singleBytes = std::all_of(server.cbegin(), server.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!singleBytes)
        FUZZ_CHECK(decoded == server, "a name already read was read again");
    else if (codepage::isValidUtf8(server.toLatin1()))
        FUZZ_CHECK(decoded == QString::fromUtf8(server.toLatin1()), "valid UTF-8 not read as UTF-8");
    FUZZ_CHECK(decoded.size() <= server.size(), "the reading grew the name");
    FUZZ_CHECK(!decoded.contains(QChar::ReplacementCharacter) || server.contains(QChar::ReplacementCharacter),
               "the reading brought in a replacement character");

    CheckSafe(webctl::SafeDownloadName(server, mime), mime);
    const QString name = webctl::SafeDownloadName(decoded, mime);
    CheckSafe(name, mime);

    // A free name beside the same name taken.
    const QString folder = fuzz::Folder() + QStringLiteral("free");
    QDir(folder).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(folder), "cannot make the folder");
    fuzz::WriteFile(QDir(folder).filePath(name), QByteArray());
    const QString free = webctl::FreeDownloadName(folder, name);
    FUZZ_CHECK(free != name && !free.contains(QLatin1Char('/')), "the free name is the taken one");
    FUZZ_CHECK(!QFileInfo::exists(QDir(folder).filePath(free)), "the free name is taken");

    (void)webctl::DesktopWouldRun(name, mime);
    FUZZ_CHECK(webctl::DesktopWouldRun(server, mime) || !server.contains(QChar(0)),
               "a name holding a NUL is not taken the careful way");
    return 0;
}
