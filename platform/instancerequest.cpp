/*
 * Writes requests and replies as single lines of compact JSON, reads them back, and cuts an
 * incoming byte stream into such lines. Writer and reader share one table of op names and one set
 * of keys, so the two directions cannot drift apart. Received bytes go through LineReader::Add,
 * then Take until it gives nothing, and each line on to ParseRequest or ParseReply. Keys the
 * parsers do not know are ignored, while a field they do read refuses the whole line when it has
 * the wrong kind.
 */
#include "platform/instancerequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <array>

namespace instance {

namespace {

struct OpName {
    RequestOp op;
    const char* name;
};
// An op without a row here is written with an empty name, which ParseRequest refuses; a new op
// needs a row and a higher count.
constexpr std::array<OpName, 7> kOps{{
    {RequestOp::Ping, "ping"},
    {RequestOp::Execute, "execute"},
    {RequestOp::Front, "front"},
    {RequestOp::Close, "close"},
    {RequestOp::AppObject, "appobject"},
    {RequestOp::Navigate, "navigate"},
    {RequestOp::Commit, "commit"},
}};

const QString kOp = QStringLiteral("op");
const QString kText = QStringLiteral("text");
const QString kUrl = QStringLiteral("url");
const QString kPage = QStringLiteral("page");
const QString kOk = QStringLiteral("ok");
const QString kCommit = QStringLiteral("commit");

std::optional<QJsonObject> objectOf(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A line break inside a text is written as an escape, so the added "\n" is the only raw one and
// LineReader can split on it.
QByteArray lineOf(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

// A page id: a whole number that an int holds; -1 when missing.
std::optional<int> pageOf(const QJsonObject& object)
{
    const QJsonValue v = object.value(kPage);
    if (v.isUndefined())
        return -1;
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range comes first because converting a double that qint64 cannot hold is undefined;
    // written this way it also refuses NaN. 3.5 becomes 3 and no longer matches, so it is refused,
    // as is 2147483648.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(qint64(d)))
        return std::nullopt;
    return int(d);
}

// A text argument: a string, or empty when missing.
std::optional<QString> textOf(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined())
        return QString();
    // An explicit null is not the same as a missing key: it is refused here.
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace

QString RequestOpName(RequestOp op)
{
    for (const OpName& o : kOps)
        if (o.op == op)
            return QLatin1String(o.name);
    return QString();
}

QByteArray FormatRequest(const Request& request)
{
    QJsonObject o{{kOp, RequestOpName(request.op)}};
    if (request.op == RequestOp::Execute) {
        o.insert(kText, request.text);
        // Only when asked for: a holder of an older version reads the line
        // as it always did.
        if (request.commit)
            o.insert(kCommit, true);
    }
    if (request.op == RequestOp::Navigate) {
        o.insert(kPage, request.page);
        o.insert(kUrl, request.text);
    }
    return lineOf(o);
}

QByteArray FormatReply(const Reply& reply)
{
    QJsonObject o{{kOk, reply.ok}};
    // -1 is left out and pageOf puts it back: a good reply without a page is {"ok":true}.
    if (reply.page != -1)
        o.insert(kPage, reply.page);
    return lineOf(o);
}

std::optional<Request> ParseRequest(const QByteArray& line)
{
    const std::optional<QJsonObject> o = objectOf(line);
    if (!o)
        return std::nullopt;
    const QJsonValue opValue = o->value(kOp);
    if (!opValue.isString())
        return std::nullopt;
    const QString name = opValue.toString();
    Request r;
    bool known = false;
    for (const OpName& k : kOps)
        if (name == QLatin1String(k.name)) {
            r.op = k.op;
            known = true;
        }
    if (!known)
        return std::nullopt;
    if (r.op == RequestOp::Execute) {
        const std::optional<QString> text = textOf(*o, kText);
        const QJsonValue commit = o->value(kCommit);
        // Only a real boolean will do: a commit of 1 or "true" refuses the request instead of
        // being read as false.
        if (!text || !(commit.isUndefined() || commit.isBool()))
            return std::nullopt;
        r.text = *text;
        r.commit = commit.toBool(false);
    } else if (r.op == RequestOp::Navigate) {
        const std::optional<QString> url = textOf(*o, kUrl);
        const std::optional<int> page = pageOf(*o);
        if (!url || !page)
            return std::nullopt;
        r.text = *url;
        r.page = *page;
    }
    return r;
}

std::optional<Reply> ParseReply(const QByteArray& line)
{
    const std::optional<QJsonObject> o = objectOf(line);
    if (!o || !o->value(kOk).isBool())
        return std::nullopt;
    const std::optional<int> page = pageOf(*o);
    if (!page)
        return std::nullopt;
    return Reply{o->value(kOk).toBool(), *page};
}

void LineReader::Add(const QByteArray& bytes)
{
    if (m_overflowed)
        return;
    m_buffer += bytes;
    // Many short lines may together pass the bound, so a buffer with a line end is kept and Take
    // judges its first line.
    if (m_buffer.size() > kMaxRequestBytes && m_buffer.indexOf('\n') < 0) {
        m_overflowed = true;
        m_buffer.clear();
    }
}

std::optional<QByteArray> LineReader::Take()
{
    const qsizetype end = m_buffer.indexOf('\n');
    // The second case is a tail left over once earlier lines were taken. A line of exactly
    // kMaxRequestBytes still passes.
    if (end > kMaxRequestBytes || (end < 0 && m_buffer.size() > kMaxRequestBytes)) {
        m_overflowed = true;
        m_buffer.clear();
    }
    if (m_overflowed || end < 0)
        return std::nullopt;
    QByteArray line = m_buffer.left(end);
    // The line end goes too. An empty line comes back as an empty array, not as nothing.
    m_buffer.remove(0, end + 1);
    return line;
}

} // namespace instance
