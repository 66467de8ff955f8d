// What the fuzz targets share: a private folder for the files a target
// writes, a reader that turns the fuzzer's bytes into choices, and a check
// that stops the run (a finding) when a contract does not hold.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
