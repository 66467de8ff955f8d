// Closing pages alike: the host of an address as the close-similar dialog
// takes it, the text it proposes, and which open pages that text lists.
#pragma once
#include <QList>
#include <QString>

namespace closelike {

// The text after the first "://" (or from the third character when there
// is none) up to the next "/".
QString HostOfUrl(const QString& address);
// The host without its first label when it holds two or more dots, else
// the whole host.
QString ProposeLikeText(const QString& address);

struct OpenPage {
    int slot = 0;
    QString title;
    QString url;
    bool operator==(const OpenPage&) const = default;
};

// The pages (in slot order) whose lower-cased host contains the text taken
// in lower case; an empty text lists every page.
QList<OpenPage> ListLikePages(const QString& text, const QList<OpenPage>& pages);

} // namespace closelike
