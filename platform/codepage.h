// Code page 936 (GBK), the ANSI code page of the program's text files
// (INI files, Error.Log, saved text, .url files), converted with iconv the
// way Windows converts: a character GBK cannot hold becomes "?".
#pragma once
#include <QByteArray>
#include <QString>

namespace codepage {

// UTF-16 to code page 936. Every character GBK cannot hold (and every lone
// surrogate) becomes one "?" byte.
QByteArray toAnsi(const QString& text);

// Code page 936 to UTF-16. A byte sequence that is not valid GBK becomes
// U+FFFD for its first byte and decoding goes on with the next byte.
QString fromAnsi(const QByteArray& bytes);
QString fromAnsi(const char* bytes, qsizetype length);
// The same, telling in the same pass whether the bytes were valid code
// page 936 throughout (isValidAnsi).
QString fromAnsi(const QByteArray& bytes, bool* valid);

// Length of the text in code page 936 bytes (what toAnsi(text).size() gives).
qsizetype ansiLength(const QString& text);

// The text in code page 936, cut to at most maxBytes bytes at a character
// boundary (a double-byte character is never split).
QByteArray toAnsiFitting(const QString& text, qsizetype maxBytes);

// True when the bytes are valid code page 936 text throughout.
bool isValidAnsi(const QByteArray& bytes);

// True when code page 936 holds the text: converted to it and back, the
// text is what it was (no character became "?" or another character).
bool holds(const QString& text);

// True when the bytes are valid UTF-8 throughout (a sequence cut at the end
// is not).
bool isValidUtf8(const QByteArray& bytes);

// The charset a Content-Type value names ("text/html; charset=gbk" gives
// "gbk"); empty when it names none.
QString charsetOfContentType(const QString& contentType);

// The encoding a page that declares none reads in: UTF-8 when its bytes are
// valid UTF-8, otherwise code page 936 ("GBK"), the system code page of the
// program's users. Empty when the page does declare one: its Content-Type
// names a charset, or its bytes begin with a byte-order mark.
QString undeclaredPageEncoding(const QString& contentType, const QByteArray& body);

} // namespace codepage
