// One toolbar's skin: the image strips of its normal and disabled buttons
// and the size of one button image, read from a section of a theme's
// skin.ini.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <optional>

class QPainter;

class cODToolbar {
public:
    // 0 when the section's images were loaded, 1 when the toolbar keeps its
    // built-in look. On a screen with more device pixels than logical ones
    // (the application's device pixel ratio) a strip named like the image
    // with "@2x" before its extension is taken when it lies beside it and
    // holds twice the pixels each way; its images then carry that ratio.
    qint32 LoadImage(const QString& sIniFile, const QString& sSection);
    // Normal and disabled button images; null when not loaded.
    const QImage& HImgNormal() const { return m_normal; }
    const QImage& HImgGray() const { return m_gray; }
    // Draws a caption centred on one line: ltype 0 in lColor (bCusColor) or
    // the painter's pen colour, ltype 1 the etched disabled look; other
    // values draw nothing. Returns 0.
    qint32 DrawButtonText(QPainter* dHdc, const QString& sText, int lLeft, int lTop, int lRight,
                          int lBottom, int ltype, bool bCusColor, const QColor& lColor);
    // Drops both images and the menu font. Returns 0.
    qint32 ReleaseMe();
    qint32 ButtonWidth() const { return m_cx; }
    qint32 ButtonHeight() const { return m_cy; }
    // The system menu font, made anew on every call and kept.
    QFont GetMenuFont();
    bool UseTheme = false;

private:
    QImage m_normal;
    QImage m_gray;
    qint32 m_cx = 0;
    qint32 m_cy = 0;
    std::optional<QFont> m_menuFont;
};
