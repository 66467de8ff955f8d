// The opened and closed pages of Config.dat (streams "openedpages" and
// "closepages") over arbitrary stream bytes. Contracts: a list read without
// damage holds as many pages as its count says; a list read survives save
// and load unchanged; a kept list is not written over.
#include "favorites/mPageLists.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QString stream = QString::fromLatin1(in.Bool() ? kOpenedPagesStream : kClosedPagesStream);
    const bool keep = in.Bool();
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::Folder() + QStringLiteral("Config.dat");
    fuzz::PutStream(path, stream, bytes);

    QString damage;
    const std::optional<QList<SavedPage>> read = ReadPageList(path, stream, &damage);
    FUZZ_CHECK(read.has_value(), "Config.dat does not open");
    fuzz::CheckListCount(read->size(), bytes, damage.isEmpty());

    if (keep) {
        KeepPageList(stream);
        const bool written = WritePageList(path, stream, *read).ok;
        ReleasePageList(stream);
        FUZZ_CHECK(!written && fuzz::GetStream(path, stream) == bytes, "a kept list was written over");
    }
    FUZZ_CHECK(WritePageList(path, stream, *read).ok, "a list could not be saved");
    QString again;
    FUZZ_CHECK(ReadPageList(path, stream, &again) == read && again.isEmpty(),
               "the page list changed in a save and load");
    return 0;
}
