// Config.dat over arbitrary file bytes: opened, walked, changed and
// committed. Contracts: a file that is refused is left byte for byte as it
// was; in one that opens, what a stream held before a change still reads the
// same after the commit and a reopen, and a stream written reads back.
#include "FuzzSupport.h"
#include "platform/storage.h"

#include <QMap>
#include <memory>

using namespace storage;

namespace {

constexpr uint32_t kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// The names the program keeps in its compound files.
const char* const kNames[] = {"urlfilter", "pagerule", "proxy", "morefav", "openedpages", "closepages", "dat"};

bool ReadStream(IStorage& root, const QString& name, QByteArray* out)
{
    std::shared_ptr<IStream> stream;
    if (FAILED(root.OpenStream(name, kMode, &stream)))
        return false;
    char buffer[4096];
    uint32_t got = 0;
    do {
        FUZZ_CHECK(SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)), "a stream read failed");
        out->append(buffer, got);
        FUZZ_CHECK(out->size() <= MaxStreamSize, "a stream grew past its limit");
    } while (got > 0);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t op = in.Byte();
    const QByteArray change = in.Bytes(64);
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::Folder() + QStringLiteral("Config.dat");
    fuzz::WriteFile(path, bytes);

    QMap<QString, QByteArray> before;
    {
        std::shared_ptr<IStorage> root;
        if (FAILED(StgOpenStorage(path, kMode, &root))) {
            FUZZ_CHECK(fuzz::ReadFile(path) == bytes, "a refused file was changed");
            return 0;
        }
        for (const char* name : kNames) {
            QByteArray content;
            if (ReadStream(*root, QString::fromLatin1(name), &content))
                before.insert(QString::fromLatin1(name), content);
        }
        // A child storage, walked one level.
        std::shared_ptr<IStorage> child;
        if (SUCCEEDED(root->OpenStorage(QStringLiteral("lists"), kMode, &child))) {
            QByteArray content;
            ReadStream(*child, QStringLiteral("inner"), &content);
        }
        // The change: one stream written at a position, or a new one.
        const QString target = QString::fromLatin1(kNames[op % std::size(kNames)]);
        std::shared_ptr<IStream> stream;
        HRESULT hr = root->OpenStream(target, kMode, &stream);
        if (FAILED(hr))
            hr = root->CreateStream(target, kMode, &stream);
        if (SUCCEEDED(hr)) {
            uint64_t at = 0;
            const uint64_t offset = op & 0x80 ? before.value(target).size() : 0;
            FUZZ_CHECK(SUCCEEDED(stream->Seek(int64_t(offset), STREAM_SEEK_SET, &at)), "a seek failed");
            uint32_t written = 0;
            FUZZ_CHECK(SUCCEEDED(stream->Write(change.constData(), uint32_t(change.size()), &written))
                           && written == uint32_t(change.size()),
                       "a write failed");
            QByteArray expected = before.value(target);
            if (expected.size() < qsizetype(offset) + change.size())
                expected.resize(qsizetype(offset) + change.size());
            std::copy(change.cbegin(), change.cend(), expected.begin() + qsizetype(offset));
            before.insert(target, expected);
            stream.reset();
        }
        if (FAILED(root->Commit()))
            return 0; // nothing more is promised of a file that cannot be written
    }
    std::shared_ptr<IStorage> again;
    FUZZ_CHECK(SUCCEEDED(StgOpenStorage(path, kMode, &again)), "a committed file does not open");
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QByteArray content;
        FUZZ_CHECK(ReadStream(*again, it.key(), &content), "a stream is gone after the commit");
        FUZZ_CHECK(content == it.value(), "a stream reads differently after the commit");
    }
    return 0;
}
