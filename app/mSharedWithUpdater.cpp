/*
 * Loads Qt's Chinese translations into the application and converts the update check's date to
 * text and back, both directions through one fixed format.
 */
#include "app/mSharedWithUpdater.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// The Chinese locale's short date, fixed here so that it never follows a
// change of the locale data.
const QString kUpdateCheckDateFormat = QStringLiteral("yyyy/M/d");
} // namespace

void LoadChineseLanguage()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qt", "qtwebengine"}) {
        // Owned by the application, since an installed translator must outlive this call; load
        // looks for names such as qt_zh_CN.qm.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QLatin1String(name), QStringLiteral("_"), folder))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

QString UpdateCheckDateText(const QDate& date) { return date.toString(kUpdateCheckDateFormat); }

QDate UpdateCheckDateFromText(const QString& text)
{
    // Blanks around the date do not spoil it.
    return QDate::fromString(text.trimmed(), kUpdateCheckDateFormat);
}
