// Icons and pictures: the program's icon resources, a window's icons, the
// validation of an icon file with the choice of its best image, and saving
// a picture in the format its file extension names.
#pragma once
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include "platform/AppError.h"

class QWidget;

// The program's icon resource (resources/icons/<id>.ico, or <name>.ico when
// name is given), or a null icon when it cannot be loaded.
QIcon LoadResourceIconPicture(int resId, const QString& resName);
// Sets the window's icon from the named icon resource, and its top-level
// owner's as well when alsoOwner is true.
void SetFormIconsFromResource(QWidget* window, const QString& resName, bool alsoOwner);

// The number of images of a valid icon or cursor file; 0 when the file is
// missing or not valid.
int CountIconFileImages(const QString& path);
// Reads the icon file's directory (kept for IconEntryToPicture and
// CreateIconFromEntry) and picks its best image: the highest colour measure,
// then the smallest width up to 128. True with the 1-based index, the
// picture and its width byte; the outputs are left alone on false.
bool LoadBestIconFromFile(const QString& path, int& index, QPixmap& picture, int& width);
// A picture of image index (1-based, clamped) of the file read last, or null.
QPixmap IconEntryToPicture(int index, int& width);
// The image of entry index (0-based, clamped) of the file read last, or a
// null image.
QImage CreateIconFromEntry(int index, int& width);

// Saves the picture in the format of the extension (jpg, png, gif, tiff,
// bmp; any case), replacing the file only when the whole picture was
// written. False with the error number and description when the extension
// names no format (5) or the file cannot be written (75).
bool SavePictureFile(const QImage& picture, const QString& path, const QString& extension,
                     int quality, int colorDepth, int compression, AppError* error = nullptr);
// SavePictureFile with the wait cursor shown, and a message box titled
// "错误" with the error number and description when saving fails.
bool SaveBitmapToImageFile(const QImage& picture, const QString& path, const QString& extension,
                           int quality, int colorDepth, int compression);
