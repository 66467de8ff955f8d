// Plain files only: the stores of the program folder are plain files (or
// symbolic links to plain files). A FIFO or a device under such a name
// must never make an open wait, nor a read go on for ever. And the mode
// the files the program makes for the user get.
#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>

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

// The mode a new file (or folder) of the user's gets: 0666 (0777) less the
// umask, read where the process shows it (/proc/self/status) rather than
// by setting it and back, which would give the files other threads make
// meanwhile the wrong mode. Without that line the usual umask, 022.
mode_t NewFileMode(bool folder);

} // namespace plainfile
