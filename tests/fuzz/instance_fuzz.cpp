// The requests and replies of the local endpoint between browsers, over
// arbitrary bytes as any process of the user could send them. Contracts: a
// request or reply that reads is written again as one line that reads back
// the same; only a command line asks for a commit, and a request that does
// not ask is written without it; the line reader gives exactly the complete lines of what came,
// in order, whatever the pieces, never a line with its end in it, and gives
// up on a line longer than the limit.
#include "FuzzSupport.h"
#include "platform/instancerequest.h"

namespace {

void Line(const QByteArray& line)
{
    if (const std::optional<instance::Request> r = instance::ParseRequest(line)) {
        const QByteArray written = instance::FormatRequest(*r);
        FUZZ_CHECK(written.endsWith('\n') && written.count('\n') == 1, "a request is not one line");
        FUZZ_CHECK(instance::ParseRequest(written.chopped(1)) == r, "a request does not read back as written");
        FUZZ_CHECK(!instance::RequestOpName(r->op).isEmpty(), "a request of no known op");
        // Only a command line waits for its commit; one that does not is
        // written as older browsers read it, without the key.
        FUZZ_CHECK(!r->commit || r->op == instance::RequestOp::Execute, "a commit asked of a request that is no command line");
        FUZZ_CHECK(r->commit || !written.contains("\"commit\":"), "an uncommitted request names the commit");
    }
    if (const std::optional<instance::Reply> r = instance::ParseReply(line)) {
        const QByteArray written = instance::FormatReply(*r);
        FUZZ_CHECK(written.endsWith('\n') && written.count('\n') == 1, "a reply is not one line");
        FUZZ_CHECK(instance::ParseReply(written.chopped(1)) == r, "a reply does not read back as written");
    }
}

void Stream(fuzz::Input& in, bool longFirst)
{
    QByteArray all;
    instance::LineReader reader;
    QList<QByteArray> taken;
    if (longFirst) {
        // More than a line may hold before anything else.
        const QByteArray filler(instance::kMaxRequestBytes + 1, 'x');
        all += filler;
        reader.Add(filler);
    }
    while (!in.empty()) {
        const QByteArray piece = in.Bytes(64);
        if (piece.isEmpty() && in.empty())
            break;
        all += piece;
        reader.Add(piece);
        while (const std::optional<QByteArray> line = reader.Take()) {
            FUZZ_CHECK(!line->contains('\n'), "a line holds its end");
            taken.append(*line);
            Line(*line);
        }
    }
    if (longFirst) {
        FUZZ_CHECK(reader.Overflowed() && taken.isEmpty(), "a line over the limit was given");
        return;
    }
    // Everything up to the last line end, line by line.
    QList<QByteArray> expected = all.split('\n');
    expected.removeLast();
    FUZZ_CHECK(!reader.Overflowed(), "short input overflowed");
    FUZZ_CHECK(taken == expected, "the lines taken are not the lines sent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.Byte();
    if (mode % 3 == 0) {
        Line(in.Rest());
        return 0;
    }
    Stream(in, mode % 3 == 2 && mode >= 128);
    return 0;
}
