// The plain rules of drag and drop on a page: the direction of a drag, the
// pieces of the "HTML Format" text, the address of a dragged picture and how
// a relative address is made absolute.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace dataobject {
class DataObject;
}

namespace dragdrop {

// The direction of a drag from (startX, startY) to (endX, endY), screen
// coordinates: 0 right, 1 up, 2 left, 3 down, -1 no movement. A diagonal of
// equal lengths goes to the first of right, up, left, down that fits.
int GetDragDirection(int startX, int startY, int endX, int endY);

// UTF-8 bytes as a string; an empty array gives an empty string.
QString Utf8ToString(const QByteArray& bytes);

// The text between "<!--StartFragment-->" and the next "<!--EndFragment-->"
// (markers found without regard to case); empty when either is missing.
QString GetFragment(const QString& html);
// The text after "SourceURL:" up to the next CR LF; empty when either is
// missing.
QString GetSourceUrl(const QString& html);
// The position (from 1) of "<IMG " in the fragment, without regard to case;
// 0 when there is none.
int ImgTagPosition(const QString& fragment);
// The picture address of the first img tag of the fragment, made absolute
// against base; empty without one.
QString ExtractImageSrc(const QString& base, const QString& fragment);
// The address made absolute against base (an address with "://" or a local
// path stays as it is).
QString MakeAbsoluteUrl(const QString& base, const QString& address);
// Scheme and host of an address without a trailing "/"; the whole address
// when no "/" follows the host; empty without "://".
QString GetUrlRoot(const QString& address);
// Full-width letters, digits and signs (and the ideographic space) in their
// narrow forms.
QString ToHalfWidth(const QString& text);
// Whether dragged text counts as an address: no double-byte character in
// the ANSI code page, and a ".".
bool TextLooksLikeAddress(const QString& text);
// Whether a dragged or dropped address may be opened in a page: empty,
// "javascript:" and "data:" addresses may not.
bool OpenableAddress(const QString& address);
// What a drop's text names, for the address box, the search box and a drop
// outside the pages: a link's address before its text (a link dragged out of
// a page offers its title as its text), else the text as it is; nothing when
// the data offers no text (files alone, a picture alone).
std::optional<QString> DroppedText(const dataobject::DataObject& data);
// What a drop outside the pages opens, one page each: the dropped files in
// the order of their list; else what the text names (DroppedText); nothing
// when the data holds neither.
QStringList DroppedAddresses(const dataobject::DataObject& data);

} // namespace dragdrop
