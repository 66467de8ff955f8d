// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive:
// the status line, the header fields and the body. The body ends where the
// answer says it does: after its announced length, after its last
// (zero-length) chunk and the trailer that follows it, or, with neither, at
// the end of the connection. An answer whose connection ends anywhere else
// is incomplete, and one that breaks its own framing is refused; both end
// as Failed with the reason.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

namespace net {

class HttpAnswerReader {
public:
    enum class State { Head, Body, Done, Failed };

    // Takes the next bytes of the connection and appends the body's bytes to
    // `body`. Bytes after the end of the answer are not read.
    State Feed(QByteArrayView data, QByteArray& body);
    // The connection ended (closed or reset): Done for a body that runs to
    // the end of the connection, Failed for any answer cut short.
    State Closed();

    State state() const;
    // The status line and fields have arrived (the answer may still fail in
    // its body).
    bool HeadDone() const { return m_headDone; }
    int Status() const { return m_status; }
    QByteArray Reason() const { return m_reason; }
    // A field's value (the name without case); fields of one name are joined
    // with ", ". Empty when absent.
    QByteArray Header(QByteArrayView name) const;
    // The announced length; -1 when the answer has none (chunked or ending
    // with the connection).
    qint64 Length() const { return m_length; }
    bool Chunked() const { return m_chunked; }
    qint64 BodyBytes() const { return m_bodyBytes; }
    // Why the answer failed; empty unless it did.
    QString Error() const { return m_error; }

    // The most the status line and fields, or the trailer, may take.
    static constexpr qsizetype kMaxHead = 64 * 1024;

private:
    enum class Phase { Head, LengthBody, CloseBody, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Failed };
    void TakeLine(const QByteArray& line);
    void TakeStatusLine(const QByteArray& line);
    void TakeField(const QByteArray& line);
    void EndHead();
    void TakeChunkSize(const QByteArray& line);
    void Fail(const QString& reason);

    Phase m_phase = Phase::Head;
    QByteArray m_line;         // a line not yet ended
    qsizetype m_lineBytes = 0; // what the head or the trailer has taken so far
    bool m_statusSeen = false;
    bool m_headDone = false;
    bool m_chunked = false;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_fields; // names lower-cased
    qint64 m_length = -1;
    qint64 m_left = 0; // of the announced length or of the current chunk
    qint64 m_bodyBytes = 0;
    bool m_anyByte = false;
    QString m_error;
};

} // namespace net
