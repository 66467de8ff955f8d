// Why something failed, in words a user of the program reads. The system
// and the toolkit describe a failed file operation in English ("Permission
// denied", "No space left on device"); messages the user sees give the
// common reasons in Chinese instead. Error.Log keeps the system's own text:
// callers log the reason as they got it and map only what they show.
#pragma once
#include <QFileDevice>
#include <QString>

namespace failure {

// The reason an errno value stands for, in Chinese; empty for a value
// without a common reason (the system's own text then says it best).
QString ErrnoReason(int errorNumber);

// The reason a file device's error stands for, in Chinese; empty for
// NoError. Coarser than the errno: used where no system text names more.
QString FileErrorReason(QFileDevice::FileError error);

// `text` as a user reads it: every system or toolkit description of a
// common reason in it ("…/a.ini：Permission denied") is replaced by its
// Chinese words ("…/a.ini：权限不足"); the rest (paths, text already in
// Chinese, reasons without Chinese words) stays as it is.
QString UserReason(const QString& text);

// The reason a failed file device gives, as a user reads it: its error text
// mapped by UserReason, or the Chinese words of its error kind when that
// text names no common reason.
QString UserReason(const QFileDevice& file);

} // namespace failure
