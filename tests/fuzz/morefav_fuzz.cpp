// The frequently visited favourites of Config.dat (stream "morefav") over
// arbitrary stream bytes. Contracts: what the store reads is what the bytes
// parse to; a whole list holds as many records as its count says, a list cut
// short fewer; the live records read survive save and load unchanged.
#include "FuzzSupport.h"
#include "favorites/cMoreFavorites.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::Folder() + QStringLiteral("Config.dat");
    const QString stream = QString::fromLatin1(kMoreFavStream);
    fuzz::PutStream(path, stream, bytes);

    bool complete = false;
    const std::optional<QList<MoreFavEntry>> read = ReadMoreFavStream(path, &complete);
    FUZZ_CHECK(read.has_value(), "Config.dat does not open");
    bool parsedComplete = false;
    FUZZ_CHECK(ParseMoreFavStream(bytes, &parsedComplete) == *read && parsedComplete == complete,
               "the store read other bytes than were stored");
    fuzz::CheckListCount(read->size(), bytes, complete);

    QList<MoreFavEntry> live;
    for (const MoreFavEntry& e : *read)
        if (e.Score >= 0)
            live.append(e);
    FUZZ_CHECK(WriteMoreFavStream(path, live), "the list could not be saved");
    bool againComplete = false;
    FUZZ_CHECK(ReadMoreFavStream(path, &againComplete) == live && againComplete,
               "the list changed in a save and load");
    return 0;
}
