// Plain files only: the stores of the program folder are plain files (or
// symbolic links to plain files). A FIFO or a device under such a name
// must never make an open wait, nor a read go on for ever.
#pragma once
#include <QByteArray>
#include <QString>

namespace plainfile {

// Opens name with the open flags given (O_CLOEXEC is added) without waiting
// on what is not a plain file: O_NONBLOCK keeps a FIFO from holding up the
// open (for a plain file it changes nothing), and anything but a plain file
// is closed again and refused with errno ENODEV. The descriptor, or -1.
int Open(const QByteArray& name, int flags);

// True when something other than a plain file (a FIFO, a device, a folder)
// stands under the name; a symbolic link counts as what it points to, and
// a name with nothing under it is no such thing.
bool NotPlain(const QString& path);

} // namespace plainfile
