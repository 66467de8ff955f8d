// The main menu (menu resource 500) with its program-wide wrappers, and the
// four owner-drawn site menus.
#pragma once
#include <QString>
#include <QVector>

struct SiteMenuEntry {
    QString caption;
    QString url;
    QString host() const; // the host part of url: names the site-icon file
};

enum class SiteMenu { Tools, Mails, Shops, Cools };

// The entries of a site menu in menu order; entry n (1-based) has command
// id n. The mail menu's separator is not an entry.
const QVector<SiteMenuEntry>& SiteMenuEntries(SiteMenu which);
// The address of command id `id` of a site menu; "" for an id outside it.
QString SiteMenuUrl(SiteMenu which, int id);

// Builds gMainMenu and everything wrapped of it (once, while the main
// window initialises). Throws AppError when resource 500 is missing.
void BuildMainMenu();
