// The HTTP answer reader that every fetch of the programs reads with, fed
// arbitrary connection bytes. Contracts: the outcome does not depend on how
// the bytes are split; the body never holds more than the bytes given, nor
// more than an announced length; an answer with a length or in chunks that
// the connection cuts before its end is never complete; a finished or failed
// answer stays as it is; a chunked body read back in chunks of other sizes is
// the same body.
#include "FuzzSupport.h"
#include "platform/httpanswer.h"

using namespace net;
using State = HttpAnswerReader::State;

namespace {

struct Outcome {
    State state;
    QByteArray body;
    QString error;
    int status;
    qint64 length;
    bool chunked;
    bool operator==(const Outcome&) const = default;
};

Outcome Read(const QByteArray& bytes, qsizetype step, bool closed)
{
    HttpAnswerReader reader;
    QByteArray body;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        reader.Feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)), body);
    if (closed)
        reader.Closed();
    return {reader.state(), body, reader.Error(), reader.Status(), reader.Length(), reader.Chunked()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const qsizetype step = 1 + in.Byte() % 16;
    const bool closed = in.Bool();
    const QByteArray bytes = in.Rest();

    const Outcome whole = Read(bytes, bytes.size() + 1, closed);
    FUZZ_CHECK(Read(bytes, step, closed) == whole, "the outcome depends on how the bytes were split");
    FUZZ_CHECK(whole.body.size() <= bytes.size(), "a body larger than the bytes given");
    FUZZ_CHECK(whole.error.isEmpty() == (whole.state != State::Failed), "a failure without a reason, or the reverse");
    if (whole.length >= 0)
        FUZZ_CHECK(whole.body.size() <= whole.length, "a body past its announced length");
    if (whole.state == State::Done && whole.length >= 0)
        FUZZ_CHECK(whole.body.size() == whole.length, "a complete body short of its length");

    // Where the answer became complete, byte by byte; cut anywhere before,
    // an answer that says where it ends is not complete.
    HttpAnswerReader reader;
    QByteArray body;
    qsizetype doneAt = -1;
    for (qsizetype at = 0; at < bytes.size() && doneAt < 0; ++at) {
        const State state = reader.Feed(QByteArrayView(bytes).sliced(at, 1), body);
        if (state == State::Done)
            doneAt = at + 1;
        if (state == State::Failed)
            break;
    }
    if (doneAt > 0 && (reader.Chunked() || reader.Length() > 0)) {
        for (const qsizetype cut : {doneAt - 1, doneAt * (step - 1) / 16})
            FUZZ_CHECK(Read(bytes.left(cut), bytes.size() + 1, true).state == State::Failed,
                       "an answer cut before its end is complete");
    }
    if (doneAt > 0 || reader.state() == State::Failed) {
        // Settled: more bytes and the end of the connection change nothing.
        const State settled = reader.state();
        const QString error = reader.Error();
        const QByteArray before = body;
        reader.Feed("0\r\n\r\nHTTP/1.1 200 OK\r\n\r\nmore", body);
        reader.Closed();
        FUZZ_CHECK(reader.state() == settled && reader.Error() == error && body == before,
                   "a settled answer changed");
    }

    // A complete chunked body sent again in other chunks reads the same.
    if (whole.state == State::Done && whole.chunked) {
        QByteArray again = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (qsizetype at = 0; at < whole.body.size(); at += step * 7)
            again += QByteArray::number(std::min(step * 7, whole.body.size() - at), 16) + "\r\n"
                + whole.body.mid(at, step * 7) + "\r\n";
        again += "0\r\n\r\n";
        const Outcome reread = Read(again, step, false);
        FUZZ_CHECK(reread.state == State::Done && reread.body == whole.body, "a chunked body did not read back");
    }
    return 0;
}
