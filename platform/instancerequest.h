// The requests and replies of the local endpoint between running browsers
// (platform/instance): one line of compact JSON each, read from bytes that
// any process of the user may send. Plain functions, so that the framing
// and the reading can be tested and fuzzed without a socket.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace instance {

// The longest request line a server reads; a connection that sends more
// without a line end is dropped.
inline constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

// What a request asks.
enum class RequestOp {
    Ping,      // is a browser of this user running here
    Execute,   // open the command line of a second start (text)
    Front,     // bring the main window forward
    Close,     // close without a question (the update program)
    AppObject, // the page an automation client may drive
    Navigate,  // load url in that page
    Commit,    // the start has the holder's "taken": the execute before it is the holder's now
};

struct Request {
    RequestOp op = RequestOp::Ping;
    QString text; // Execute: the command line; Navigate: the address
    int page = -1; // Navigate: the page id
    // Execute: the holder acts on the line only once the start confirms,
    // with a Commit line on the same connection, that it took the reply
    // in time. Without it (older starts) the holder acts once its reply is
    // written.
    bool commit = false;
    bool operator==(const Request&) const = default;
};

struct Reply {
    bool ok = false;
    int page = -1; // AppObject: the page id, -1 for none
    bool operator==(const Reply&) const = default;
};

// The name a request carries for op ("ping", "execute" ...).
QString RequestOpName(RequestOp op);

// One line (with its "\n") for the request or the reply.
QByteArray FormatRequest(const Request& request);
QByteArray FormatReply(const Reply& reply);

// A line without its "\n": the request it holds, nothing when it is not a
// JSON object naming a known op with arguments of the right kinds. A text
// that is missing reads as empty, a page that is missing as -1.
std::optional<Request> ParseRequest(const QByteArray& line);
// A reply line: nothing unless it is a JSON object whose "ok" is a boolean.
std::optional<Reply> ParseReply(const QByteArray& line);

// The framing of a stream of lines. Add the bytes as they come; Take gives
// each complete line in turn (without its "\n"). A line longer than
// kMaxRequestBytes, or more bytes than that without a line end, makes the
// reader Overflowed: it gives nothing more.
class LineReader {
public:
    void Add(const QByteArray& bytes);
    std::optional<QByteArray> Take();
    bool Overflowed() const { return m_overflowed; }

private:
    QByteArray m_buffer;
    bool m_overflowed = false;
};

} // namespace instance
