/*
 * Loads a toolbar's button strips from one section of an ini file and paints button captions.
 * LoadImage fills the two images and the button size that the accessors hand out, and its result
 * tells the caller whether to use them. DrawButtonText works without any loaded image and shares
 * only the cached menu font, which ReleaseMe drops.
 */
#include "uikit/cODToolbar.h"

#include "app/cINIFile.h"
#include "app/mStringUtil.h"
#include "uikit/mAlphaToolbar.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QPalette>

qint32 cODToolbar::LoadImage(const QString& sIniFile, const QString& sSection)
{
    if (!QFileInfo::exists(sIniFile)) return 1;
    cINIFile ini;
    ini.IniFile = sIniFile;
    // A section without this key counts as using the default look, so a skin has to opt in with 0.
    // Returning here leaves images and sizes from an earlier load as they were.
    if (ini.ReadInt(sSection, QStringLiteral("usedefault"), 1) != 0) return 1;
    const QString normal = ini.ReadKey(sSection, QStringLiteral("imgnormal"), QString());
    const QString gray = ini.ReadKey(sSection, QStringLiteral("imggray"), QString());
    m_cx = ini.ReadInt(sSection, QStringLiteral("btcx"), 0);
    m_cy = ini.ReadInt(sSection, QStringLiteral("btcy"), 0);
    const QString dir = QFileInfo(sIniFile).absolutePath() + u'/';
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
    auto load = [&dir, ratio](const QString& name) {
        // An empty name would name the folder itself, which is no image.
        if (name.isEmpty())
            return QImage();
        return PictureForRatio(dir + name, LoadAlphaBitmapFile(dir + name), ratio);
    };
    m_normal = load(normal);
    m_gray = load(gray);
    // Both strips are needed. If just one loads, the result is 1 although that image stays held.
    return (m_normal.isNull() || m_gray.isNull()) ? 1 : 0;
}

qint32 cODToolbar::DrawButtonText(QPainter* dHdc, const QString& sText, int lLeft, int lTop,
                                  int lRight, int lBottom, int ltype, bool bCusColor,
                                  const QColor& lColor)
{
    if (!dHdc || (ltype != 0 && ltype != 1)) return 0;
    dHdc->save();
    // The font is fetched on the first caption and reused until ReleaseMe or a direct GetMenuFont
    // call renews it.
    dHdc->setFont(m_menuFont ? *m_menuFont : GetMenuFont());
    const QRect r(lLeft, lTop, lRight - lLeft, lBottom - lTop);
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    if (ltype == 0) {
        if (bCusColor) dHdc->setPen(lColor);
        dHdc->drawText(r, flags, sText);
    } else {
        const QPalette pal = QApplication::palette();
        // The light copy goes one pixel right and down and must come first, so that the
        // disabled-colour text covers it and leaves only an edge.
        dHdc->setPen(pal.color(QPalette::Light));
        dHdc->drawText(r.translated(1, 1), flags, sText);
        dHdc->setPen(pal.color(QPalette::Disabled, QPalette::Text));
        dHdc->drawText(r, flags, sText);
    }
    dHdc->restore();
    return 0;
}

qint32 cODToolbar::ReleaseMe()
{
    m_normal = QImage();
    m_gray = QImage();
    m_menuFont.reset();
    return 0;
}

QFont cODToolbar::GetMenuFont()
{
    m_menuFont = QApplication::font("QMenu");
    return *m_menuFont;
}
