/*
 * Turns the bytes of one HTTP/1.x answer, arriving in pieces of any size, into a status, header
 * fields and body bytes. Feed runs a state machine on m_phase: body phases copy bytes straight
 * out, and the others gather a line in m_line and pass it to TakeLine, whose helpers choose the
 * next phase. EndHead decides from the status and fields how the body is delimited. Because the
 * state lives in members, a piece may end anywhere, even between CR and LF. The caller reports the
 * end of the connection through Closed, which settles whether what came was complete. Done and
 * Failed are final.
 */
#include "platform/httpanswer.h"
#include "platform/numbertext.h"

#include <cstring>

namespace net {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Moves both ends inward; text of blanks alone makes from meet to and gives an empty array.
QByteArray TrimByteBlanks(QByteArrayView text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from).toByteArray();
}

// Gives 0 to 15 for a hex digit of either case, and -1 otherwise, which TakeChunkSize uses to find
// where the number ends.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsTokenChar(char c)
{
    // The zero byte is excluded first because strchr would find it as the string's terminator and
    // accept it.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// A Content-Length value: digits, or a list of the same digits repeated; -1
// when it is anything else.
qint64 ParseLength(const QByteArray& value)
{
    // No length accepted yet. "5, 5" gives 5, while "5, 6" fails at the second item because it
    // differs from the first.
    qint64 length = -1;
    for (const QByteArray& item : value.split(',')) {
        const qint64 n = numbertext::DigitsOnly(TrimByteBlanks(item), 18);
        if (n < 0)
            return -1;
        if (length >= 0 && n != length)
            return -1;
        length = n;
    }
    return length;
}

} // namespace

HttpAnswerReader::State HttpAnswerReader::state() const
{
    switch (m_phase) {
    case Phase::Head:
        return State::Head;
    case Phase::Done:
        return State::Done;
    case Phase::Failed:
        return State::Failed;
    // The phases between the head and the end, the trailer included, all count as Body to the
    // caller.
    default:
        return State::Body;
    }
}

QByteArray HttpAnswerReader::Header(QByteArrayView name) const
{
    const QByteArray wanted = name.toByteArray().toLower();
    QByteArray value;
    for (const auto& field : m_fields) {
        if (field.first != wanted)
            continue;
        // Tested on the value so far, so an empty first field adds no separator.
        if (!value.isEmpty())
            value += ", ";
        value += field.second;
    }
    return value;
}

// Keeps the status, the fields and any body bytes already handed out; the partial line is dropped
// since no more lines will be read.
void HttpAnswerReader::Fail(const QString& reason)
{
    m_phase = Phase::Failed;
    m_error = reason;
    m_line.clear();
}

HttpAnswerReader::State HttpAnswerReader::Feed(QByteArrayView data, QByteArray& body)
{
    qsizetype at = 0;
    if (!data.isEmpty())
        m_anyByte = true;
    while (at < data.size() && m_phase != Phase::Done && m_phase != Phase::Failed) {
        const qsizetype rest = data.size() - at;
        if (m_phase == Phase::LengthBody || m_phase == Phase::ChunkData || m_phase == Phase::CloseBody) {
            // Takes no more than belongs to this body or chunk: with 10 bytes left and 4 at hand
            // it takes 4 and leaves 6 for the next call. m_left is above zero on entry, as zero
            // sizes never lead to these phases.
            const qsizetype n = m_phase == Phase::CloseBody ? rest : qsizetype(std::min<qint64>(m_left, rest));
            body.append(data.data() + at, n);
            at += n;
            m_bodyBytes += n;
            if (m_phase == Phase::CloseBody)
                continue;
            m_left -= n;
            if (m_left == 0)
                m_phase = m_phase == Phase::LengthBody ? Phase::Done : Phase::ChunkEnd;
            continue;
        }
        // A line: of the head, a chunk's size, the end of a chunk's data or
        // the trailer. A line ends with LF, a CR before it is dropped.
        const void* found = std::memchr(data.data() + at, '\n', size_t(rest));
        // Without an LF the whole rest is kept in m_line, and the next call continues that line.
        const qsizetype end = found ? static_cast<const char*>(found) - data.data() + 1 : data.size();
        m_line.append(data.data() + at, end - at);
        m_lineBytes += end - at;
        at = end;
        const bool headOrTrailer = m_phase == Phase::Head || m_phase == Phase::Trailer;
        // The head and the trailer are limited by their total, line ends included, and chunk lines
        // one by one. Checking before the LF is found stops an endless line from piling up over
        // many calls.
        if (headOrTrailer ? m_lineBytes > kMaxHead : m_line.size() > 1024) {
            Fail(m_phase == Phase::Head          ? QStringLiteral("The answer's header is too long")
                 : m_phase == Phase::Trailer     ? QStringLiteral("The answer's trailer is too long")
                 : m_phase == Phase::ChunkSize   ? QStringLiteral("A bad chunk size line")
                                                 : QStringLiteral("A chunk does not end where its size says"));
            break;
        }
        if (!found)
            break;
        QByteArray line = m_line;
        m_line.clear();
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        // This may change the phase, so the next round can treat the bytes right after the line as
        // body.
        TakeLine(line);
    }
    return state();
}

void HttpAnswerReader::TakeLine(const QByteArray& line)
{
    switch (m_phase) {
    case Phase::Head:
        if (!m_statusSeen)
            TakeStatusLine(line);
        else if (line.isEmpty())
            EndHead();
        else
            TakeField(line);
        return;
    case Phase::ChunkSize:
        TakeChunkSize(line);
        return;
    case Phase::ChunkEnd:
        if (!line.isEmpty())
            Fail(QStringLiteral("A chunk does not end where its size says"));
        else
            m_phase = Phase::ChunkSize;
        return;
    case Phase::Trailer:
        // The trailer's fields carry nothing the download needs; an empty
        // line ends the answer.
        if (line.isEmpty())
            m_phase = Phase::Done;
        else if (line.indexOf(':') <= 0)
            Fail(QStringLiteral("A bad trailer line"));
        return;
    default:
        return;
    }
}

void HttpAnswerReader::TakeStatusLine(const QByteArray& line)
{
    // "HTTP/1.x 200 OK"
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && line[7] >= '0' && line[7] <= '9'
        && line[8] == ' ' && (line.size() == 12 || line[12] == ' ');
    // Stays 0 for a badly shaped line. In "HTTP/1.1 404 Not Found" the digits at 9 to 11 build 4,
    // 40, 404, and the reason starts at 13. A line ending right after the code is accepted with an
    // empty reason.
    int status = 0;
    for (int i = 9; shaped && i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            status = -1;
            break;
        }
        status = status * 10 + (line[i] - '0');
    }
    if (!shaped || status < 100) {
        Fail(QStringLiteral("Not an HTTP answer"));
        return;
    }
    m_status = status;
    m_reason = line.size() > 13 ? line.mid(13) : QByteArray();
    m_statusSeen = true;
}

void HttpAnswerReader::TakeField(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    bool nameOk = colon > 0;
    for (qsizetype i = 0; nameOk && i < colon; ++i)
        nameOk = IsTokenChar(line[i]);
    if (!nameOk) {
        // Folded lines included: a line that starts with a blank.
        Fail(QStringLiteral("A bad header line"));
        return;
    }
    // Names are stored in lower case because Header compares them exactly with its lowered
    // argument.
    m_fields.append({line.left(colon).toLower(), TrimByteBlanks(QByteArrayView(line).sliced(colon + 1))});
}

void HttpAnswerReader::EndHead()
{
    if (m_status < 200) {
        // An interim answer; the real one follows.
        m_statusSeen = false;
        // Interim fields must not mix with those of the real answer, whose head also gets the full
        // size allowance again.
        m_fields.clear();
        m_reason.clear();
        m_status = 0;
        m_lineBytes = 0;
        return;
    }
    m_headDone = true;
    m_lineBytes = 0;
    // These statuses have no body, whatever length or coding the fields announce.
    if (m_status == 204 || m_status == 304) {
        m_phase = Phase::Done;
        return;
    }
    // Looked at before Content-Length, so a chunked answer ignores any length given and m_length
    // stays -1.
    const QByteArray coding = Header("transfer-encoding");
    if (!coding.isEmpty()) {
        // Requests ask for no coding; chunks are the only one read.
        if (coding.toLower() != "chunked") {
            Fail(QStringLiteral("An unknown transfer coding: ") + QString::fromLatin1(coding));
            return;
        }
        m_chunked = true;
        m_phase = Phase::ChunkSize;
        return;
    }
    const QByteArray length = Header("content-length");
    if (length.isEmpty()) {
        m_phase = Phase::CloseBody;
        return;
    }
    m_length = ParseLength(length);
    if (m_length < 0) {
        Fail(QStringLiteral("A bad Content-Length: ") + QString::fromLatin1(length));
        return;
    }
    m_left = m_length;
    // A zero length is finished here; in LengthBody it would wait for a byte that never comes, and
    // Closed would call it cut short.
    m_phase = m_length == 0 ? Phase::Done : Phase::LengthBody;
}

void HttpAnswerReader::TakeChunkSize(const QByteArray& line)
{
    // The size in hex, then maybe blanks and extensions after ';'.
    qsizetype i = 0;
    qint64 size = 0;
    while (i < line.size() && HexValue(line[i]) >= 0) {
        // Fifteen hex digits are 60 bits and fit a qint64; a sixteenth is refused before it can
        // overflow. Leading zeros count too.
        if (i >= 15) {
            Fail(QStringLiteral("A bad chunk size line"));
            return;
        }
        size = size * 16 + HexValue(line[i]);
        ++i;
    }
    qsizetype after = i;
    while (after < line.size() && IsBlank(line[after]))
        ++after;
    // "1a;x=y" passes as 26, while "1a x" and a line with no digit fail.
    if (i == 0 || (after < line.size() && line[after] != ';')) {
        Fail(QStringLiteral("A bad chunk size line"));
        return;
    }
    if (size == 0) {
        m_phase = Phase::Trailer;
        // Chunk lines have been adding to this count, so it restarts to measure the trailer alone.
        m_lineBytes = 0;
        return;
    }
    m_left = size;
    m_phase = Phase::ChunkData;
}

HttpAnswerReader::State HttpAnswerReader::Closed()
{
    switch (m_phase) {
    case Phase::CloseBody:
        m_phase = Phase::Done;
        break;
    // A finished answer stays finished, and a failed one keeps its first reason.
    case Phase::Done:
    case Phase::Failed:
        break;
    case Phase::Head:
        Fail(m_anyByte ? QStringLiteral("Connection closed inside the answer's header")
                       : QStringLiteral("Connection closed without an answer"));
        break;
    case Phase::LengthBody:
        Fail(QStringLiteral("Connection closed"));
        break;
    case Phase::Trailer:
        Fail(QStringLiteral("Connection closed inside the trailer"));
        break;
    // Reached in the three chunk phases: without the zero-size chunk the body cannot be known to
    // be whole.
    default:
        Fail(QStringLiteral("Connection closed before the last chunk"));
        break;
    }
    return state();
}

} // namespace net
