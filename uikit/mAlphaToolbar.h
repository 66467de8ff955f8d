// Loading toolbar image strips with their alpha channel.
#pragma once
#include <QImage>
#include <QString>

// The image file as a 32-bit image with its alpha channel, or a null image
// when it cannot be read (the failure is not reported further).
QImage LoadAlphaBitmapFile(const QString& path);
