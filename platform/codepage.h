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

} // namespace codepage
