/*
 * Saves a picture of a page to a file and reports failed page saves to the user. SavePageAsImage
 * gets the picture from the control and passes it to SaveCapture, whose result goes to the
 * caller's callback.
 */
#include "pagehost/mPageCapture.h"

#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "pagehost/ShellSettings.h"
#include "platform/webctl_PageSave.h"
#include "platform/webctl_WebBrowserControl.h"
#include "uikit/mIconHelpers.h"
#include "uikit/mMessageBox.h"

#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTimer>

namespace {

int SaveCapture(const QImage& picture, const QString& file)
{
    if (picture.isNull())
        return 0;
    // The extension is taken from the file's name only, not from folders
    // with a "." in their names.
    if (!QFileInfo(file).fileName().contains(QLatin1Char('.')))
        return 0;
    return SaveBitmapToImageFile(picture, file, GetFileExtension(file), 100, 24, 6) ? 2 : 1;
}

} // namespace

void SavePageAsImage(webctl::WebBrowserControl* browser, const QString& file, bool visibleOnly,
                     std::function<void(int)> done)
{
    QPointer<webctl::WebBrowserControl> control(browser);
    if (!control) {
        // Put off to the event loop, so that the callback does not run inside the caller's own
        // call even when there is no control.
        QTimer::singleShot(0, [done] { done(0); });
        return;
    }
    if (visibleOnly) {
        // The picture is taken at once, while the page still looks as it did at the call; only the
        // saving waits.
        const QImage picture = control->CaptureVisibleArea();
        QTimer::singleShot(0, [done, picture, file] { done(SaveCapture(picture, file)); });
        return;
    }
    control->CaptureWholePage([done, file](const QImage& picture) { done(SaveCapture(picture, file)); });
}

void InstallPageSaveReport()
{
    webctl::SetPageSaveFailureReport([](QWidget* owner, const QString& text, const QString& logLine) {
        // The log line is written in any case, the box only when there is text for the user.
        appGlobals().gErrorLog.AddLog(logLine, true);
        if (!text.isEmpty())
            OpenMessageBox(owner ? owner->window() : nullptr, QMessageBox::Warning, shellSettings().gAppTitle, text);
    });
}
