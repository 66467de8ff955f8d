// The Linux desktop's side of the default-browser registration: an XDG
// desktop entry for the browser and the [Default Applications] entries of
// the user's mimeapps.list files, read the way the desktop reads them.
//
// Locations follow the XDG base directory variables ($XDG_CONFIG_HOME,
// $XDG_DATA_HOME, $XDG_CONFIG_DIRS, $XDG_DATA_DIRS, $XDG_CURRENT_DESKTOP,
// with their standard fallbacks). Defaults that the registration replaces
// are kept in $XDG_CONFIG_HOME/CorvaneIE/replaced-defaults.list so that
// the removal can put them back. Every file is written as a new file that
// replaces the old one.
#pragma once
#include <QString>
#include <QStringList>

namespace xdgdefault {

// The desktop entry id of the browser.
QString desktopId();

// The types the browser takes over: http, https and ftp addresses, HTML
// and MHT files.
QStringList browserTypes();

// Writes the desktop entry (name shown by the desktop, program to start)
// and makes it the default for every type of browserTypes(). Returns false
// with a message for the user when a file cannot be written or the desktop
// still names another program for http addresses.
bool RegisterDefaultBrowser(const QString& name, const QString& programPath, QString* error);

// For every type whose default still names the browser, restores the
// default that the registration replaced (or drops the browser's entry when
// there was none). Defaults the user chose since are left alone. The desktop
// entry stays, as an installed program. Returns false with a message when a
// file cannot be written.
bool RemoveDefaultBrowser(QString* error);

// The desktop entry id the desktop uses for `mimeType`, or an empty text.
QString DefaultApplication(const QString& mimeType);

// Pure helpers over the text of a mimeapps.list file (the [Default
// Applications] group): the entry of a type (a null text when there is
// none), and the text with the entry set (`value` not null) or removed.
QString defaultEntry(const QString& mimeappsText, const QString& mimeType);
QString withDefaultEntry(const QString& mimeappsText, const QString& mimeType,
                         const QString& value);

// The Exec line value that starts `programPath` with one address (%u),
// quoted and escaped as desktop entries require.
QString execLine(const QString& programPath);

} // namespace xdgdefault
