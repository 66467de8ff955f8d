// String, path, sorting and picture helpers shared across the program.
// Where text is measured or ordered "in code page 936", it is taken in its
// GBK form: ASCII characters one byte, Chinese characters two.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class QObject;

// Whether `text` matches `pattern`, where "*" stands for any run of
// characters and letters compare without regard to case. The text must begin
// with the pattern's first piece; a pattern that does not end with "*" must
// also match at the end of the text. A pattern without "*" is a prefix test
// (the end is not checked). Empty pieces are skipped and pieces never
// overlap, so "" and "**" match every text and "a*a" does not match "a".
bool MatchStarPattern(const QString& pattern, const QString& text);

// The forms in which an address is matched against the user's patterns (the
// URL filter, page rules): as loaded, with its escapes, and, where it reads
// otherwise, as the program shows it. A pattern copied from a loaded address
// and one typed with the characters the user reads both match.
QStringList AddressMatchForms(const QString& address);

// Whether `pattern` matches any of `forms` (AddressMatchForms).
bool MatchAddressPattern(const QString& pattern, const QStringList& forms);

// The text after the last "." of `path`; empty when there is none.
QString GetFileExtension(const QString& path);

// The text before the last "/" of `path`; empty when there is none.
QString GetParentPath(const QString& path);

// A path that begins with "." made absolute and canonical against `base`
// (empty: the program folder): "." and ".." segments are resolved and "\"
// counts as a separator. Any other path, and the empty path, is returned
// unchanged.
QString ResolveRelativePath(const QString& path, const QString& base = QString());

// Whether `a` orders before `b`, character by character by each character's
// code page 936 code (one byte, or lead byte * 256 + trail byte), a proper
// prefix ordering first.
bool StringLess(const QString& a, const QString& b);

// Sorts items[first] .. items[last] in place, ignoring case, in code page 936
// order (StringLess of the lower-case forms); a stable exchange sort. With
// `ascending` false it sorts descending and also exchanges equal neighbours.
void SortStringsNoCase(QStringList& items, int first, int last, bool ascending);

// The class name of a window object (at most 255 characters); empty for none.
QString GetWindowClassName(const QObject* window);

// `text` cut to its first `maxBytes` bytes in code page 936 with `suffix`
// appended, when the text takes more than `maxBytes` plus the suffix's length
// in bytes; else the text unchanged. A double-byte character that the cut
// would split is dropped whole. (`start` is not used.)
QString LeftBytesGbk(const QString& text, int start, int maxBytes, const QString& suffix);

// A picture decoded from the bytes of a complete image file (GIF, BMP, PNG,
// JPEG, ICO ...). Throws AppError 481 ("无效的图片") when the bytes are
// not a picture.
QImage PictureFromBytes(const QByteArray& bytes);

// The picture stored as resource `id` of type `typeName` ("gif", "custom",
// "bmp"): the file named `id` (with any extension) in the folder
// res/<typeName in lower case>/ of the program folder. Throws AppError 326
// when there is no such resource, 481 when it is not a picture. For a
// screen of `ratio` device pixels per logical pixel above 1 the picture
// with twice the pixels (PictureForRatio) is taken where it is shipped.
QImage LoadResourcePicture(int id, const QString& typeName, qreal ratio = 1);

// For a screen of `ratio` device pixels per logical pixel above 1: the
// picture "<name>@2x.<extension>" beside `file`, marked with device pixel
// ratio 2 and in the format of `plain`, when it holds exactly twice the
// pixels of `plain` each way; in every other case `plain` (the picture read
// from `file`).
QImage PictureForRatio(const QString& file, const QImage& plain, qreal ratio);

// The text with the spaces at both ends removed (other blanks stay).
QString TrimBlanks(const QString& text);
