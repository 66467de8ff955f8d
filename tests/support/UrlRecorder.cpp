/*
 * Holds Qt's URL handlers for the object's lifetime.
 */
#include "UrlRecorder.h"
#include <QDesktopServices>

UrlRecorder::UrlRecorder(const QStringList& schemes) : m_schemes(schemes)
{
    // Qt invokes open by name, so it must stay a slot.
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder()
{
    // Any handler replaced earlier is not restored.
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::open(const QUrl& url) { opened.append(url); }
