// What the browser and the update program share beyond the settings file:
// the language of the toolkit's own texts and the form of the date of the
// last update check. The update program links only this much of app's start.
#pragma once
#include <QDate>
#include <QString>

// The toolkit's own texts (dialog buttons, file and print dialogs) in
// Chinese from Qt's translations, and Chinese as the default locale, which
// the page engine starts with (its error pages). Called once, before any
// window or page exists.
void LoadChineseLanguage();

// The date of the last update check as tarnwick.ini holds it (key LastUpTime
// of section Update): the Chinese short date, "2026/12/3", whatever the
// user's locale. Both programs write this form and read it back with
// UpdateCheckDateFromText; the browser also reads the forms earlier update
// programs wrote in other locales.
QString UpdateCheckDateText(const QDate& date);
// The date of a text in that form; an invalid date for any other text.
QDate UpdateCheckDateFromText(const QString& text);
