#include "uikit/mAlphaToolbar.h"

#include <QImageReader>

QImage LoadAlphaBitmapFile(const QString& path)
{
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull()) return {};
    return img.convertToFormat(QImage::Format_ARGB32);
}
