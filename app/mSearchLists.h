// The lists of the folder "search": the engines of searchs.ini and the
// multi-search groups of mul.ini, one per section in file order. Entry 0 of
// each list is an empty placeholder, entries 1..n the sections.
#pragma once
#include "app/AppGlobals.h"

#include <QList>
#include <QString>

// Each engine's Name, Title, Url, type, PostInfo and Description. Raises
// AppError FileNotFound when the file is missing or has no section.
QList<SearchEngineEntry> ReadSearchEngineList(const QString& path);
// Each group's Title and searchers (trimmed, split at ";"; none when empty).
// A file without sections gives no group; a missing file raises AppError
// FileNotFound.
QList<MulSearchGroup> ReadMulSearchList(const QString& path);
