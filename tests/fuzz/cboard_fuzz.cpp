// The collection board (stream "dat" of cboard.dat) over arbitrary stream
// bytes. Contracts: a board read without damage holds as many texts as its
// count says, a damaged one fewer; the texts read survive save and load
// unchanged.
#include "FuzzSupport.h"
#include "favorites/mCollectBoard.h"

using namespace collectboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = fuzz::Folder() + QStringLiteral("cboard.dat");
    fuzz::PutStream(path, QStringLiteral("dat"), bytes);

    QString damage;
    const std::optional<QStringList> read = ReadBoard(path, &damage);
    FUZZ_CHECK(read.has_value(), "cboard.dat does not open");
    fuzz::CheckListCount(read->size(), bytes, damage.isEmpty());

    FUZZ_CHECK(WriteBoard(path, *read), "the board could not be saved");
    QString again;
    FUZZ_CHECK(ReadBoard(path, &again) == read && again.isEmpty(), "the board changed in a save and load");
    return 0;
}
