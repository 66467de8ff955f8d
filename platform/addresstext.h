// Addresses as text: the exact form that is loaded, stored and handed on,
// and the form the user reads wherever the program shows an address.
#pragma once
#include <QString>
#include <QUrl>

namespace addresstext {

// The address exactly as loaded: every byte outside printable ASCII stays
// escaped, so the text holds the same bytes in any code page and loads them
// again unchanged.
QString ExactAddress(const QUrl& url);

// The text to show for an address. Each of path, query and fragment is
// read on its own: when its bytes, escapes decoded, are valid UTF-8, its
// escaped characters are shown as characters; otherwise (a GBK query, say)
// it keeps its escapes exactly as they are. Escapes of ASCII characters
// (%20, %25, %2F, %23, %3F, %26, %3D, controls) are never decoded, nor those
// of characters that read as blanks, controls or delimiters. An
// internationalised host is shown by its own letters where its top-level
// domain allows it. Loading the text shown loads the same bytes as the
// address. A text that is not an address is returned as it is.
QString ForDisplay(const QString& address);

} // namespace addresstext
