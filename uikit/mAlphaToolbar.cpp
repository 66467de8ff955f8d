/*
 * Brings whatever pixel format the image file has to ARGB32 for its callers.
 */
#include "uikit/mAlphaToolbar.h"
#include "platform/plainfile.h"

QImage LoadAlphaBitmapFile(const QString& path)
{
    const QImage img = plainfile::ReadImage(path);
    if (img.isNull()) return {};
    return img.convertToFormat(QImage::Format_ARGB32);
}
