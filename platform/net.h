// Short HTTP fetches (what the update program reads from its server): one GET
// that always goes to the server (never a cache), without a proxy, with a time
// limit. Redirects are followed only within the same host. The answer's status
// is kept, so that a caller can refuse an error page that a server sends in
// place of a file, and reading stops once the byte limit is passed.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace net {

struct FetchResult {
    int status = 0;          // HTTP status of the final answer; 0 when none came
    QByteArray body;         // at most maxBytes of the body
    bool truncated = false;  // the body was longer than maxBytes (the rest was not read)
    QString error;           // empty on success
    bool ok() const { return status == 200 && error.isEmpty(); }
};

// Starts the fetch and returns at once; `done` is called once, on the calling
// thread, when the answer is complete, has passed maxBytes, has failed or no
// data came for timeoutMs. When `context` is destroyed first, `done` is not
// called.
void FetchText(const QUrl& url, qsizetype maxBytes, QObject* context,
               std::function<void(const FetchResult&)> done, int timeoutMs = 30000);

// A redirect from `from` to `to` that a fetch follows: the same host and
// port over http or https (or the same host from http to https).
bool IsSameHostRedirect(const QUrl& from, const QUrl& to);

} // namespace net
