// What the fuzz targets share: a private folder for the files a target
// writes, a reader that turns the fuzzer's bytes into choices, a check that
// stops the run (a finding) when a contract does not hold, and the raw bytes
// of one stream of a compound file.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/storage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

// A contract of the code under test does not hold: libFuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "contract broken: %s (%s:%d)\n", what, __FILE__, __LINE__);    \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace fuzz {

// One folder per fuzzing process, emptied by each input that asks for it.
inline QString Folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvane-fuzz-XXXXXX"));
    return dir.path() + u'/';
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write a fuzz file");
    FUZZ_CHECK(f.write(bytes) == bytes.size(), "cannot write a fuzz file");
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr uint32_t kStreamMode = storage::STGM_READWRITE | storage::STGM_SHARE_EXCLUSIVE;

// A new compound file at path holding the one stream `name` with `bytes`.
inline void PutStream(const QString& path, const QString& name, const QByteArray& bytes)
{
    using namespace storage;
    QFile::remove(path);
    std::shared_ptr<IStorage> root;
    FUZZ_CHECK(SUCCEEDED(StgCreateDocfile(path, kStreamMode, &root)), "cannot create a compound file");
    std::shared_ptr<IStream> stream;
    FUZZ_CHECK(SUCCEEDED(root->CreateStream(name, kStreamMode, &stream)), "cannot create a stream");
    uint32_t written = 0;
    FUZZ_CHECK(SUCCEEDED(stream->Write(bytes.constData(), uint32_t(bytes.size()), &written)), "cannot write");
}

// The bytes of stream `name` of the compound file at path.
inline QByteArray GetStream(const QString& path, const QString& name)
{
    using namespace storage;
    std::shared_ptr<IStorage> root;
    FUZZ_CHECK(SUCCEEDED(StgOpenStorage(path, kStreamMode, &root)), "cannot open a compound file");
    std::shared_ptr<IStream> stream;
    FUZZ_CHECK(SUCCEEDED(root->OpenStream(name, kStreamMode, &stream)), "a stream is gone");
    QByteArray out;
    char buffer[4096];
    uint32_t got = 0;
    do {
        FUZZ_CHECK(SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)), "a read failed");
        out.append(buffer, got);
    } while (got > 0);
    return out;
}

// The signed 4-byte count at the start of a stream; 0 for a stream shorter
// than that (nothing there reads as 0).
inline qint32 LeadingCount(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return 0;
    return qint32(uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8 | uint32_t(uint8_t(bytes[2])) << 16
                  | uint32_t(uint8_t(bytes[3])) << 24);
}

// A list read from a stream that begins with its count: a whole list holds
// that many entries (none for a negative count), one cut short or damaged
// fewer.
inline void CheckListCount(qsizetype entries, const QByteArray& bytes, bool whole)
{
    const qint32 count = LeadingCount(bytes);
    if (whole)
        FUZZ_CHECK(entries == std::max(count, 0), "the count does not match its array");
    else
        FUZZ_CHECK(entries < std::max(count, 1), "a damaged list has as many entries as it counts");
}

// Takes choices from the front of the input.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    bool Bool() { return Byte() & 1; }
    // Up to `max` bytes, the length taken from the input.
    QByteArray Bytes(int max)
    {
        const int n = std::min<int>(Byte() % (max + 1), int(m_size - std::min(m_pos, m_size)));
        QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += size_t(n);
        return out;
    }
    // A short text of letters that any INI line can hold, a few Chinese
    // characters included.
    QString Text(int max, bool allowBlanks)
    {
        static const QString alphabet = QStringLiteral("abcXYZ019_.-中文设置 ");
        const int n = Byte() % (max + 1);
        QString out;
        for (int i = 0; i < n; ++i) {
            const QChar c = alphabet.at(Byte() % (allowBlanks ? alphabet.size() : alphabet.size() - 1));
            out += c;
        }
        return out;
    }
    // Whatever is left.
    QByteArray Rest()
    {
        QByteArray out(reinterpret_cast<const char*>(m_data + std::min(m_pos, m_size)),
                       qsizetype(m_size - std::min(m_pos, m_size)));
        m_pos = m_size;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace fuzz
