// The typed-address history of the address box: the list in memory (the
// source of the drop-down and of completion for the whole run) and its
// store, the registry key TypedUrls shared with other browsers, read at
// start and written at exit.
#pragma once
#include "platform/SaveResult.h"

#include <QStringList>

inline constexpr const char16_t* kTypedUrlsKey = u"Software\\Microsoft\\Internet Explorer\\TypedUrls";

// Every REG_SZ value of the key in the registry's order; an empty list when
// the key cannot be opened.
QStringList ReadTypedUrls();

// Replaces the key by url1..urlN in one write: the key holds the old list
// or the new one, never a mix. The result says why when it was not written.
SaveResult SaveTypedUrls(const QStringList& history);

// The run's history (mainGlobals().gAddressHistory): read from the
// registry and marked read whole; written back at exit only when it was
// read whole or the user set it, else the stored list stays.
void LoadAddressHistory();
SaveResult SaveAddressHistory();

// Moves an address to the head of the history (entries compare ignoring
// case; the last equal entry moves and keeps its own spelling; a new
// address is appended first). The address is trimmed in place; an empty
// one changes nothing. Returns true when the drop-down list must be rebuilt
// (false when the entry already stood first in a history of more than one).
bool AddTypedUrlTo(QStringList& history, QString& address);

// The completion form of the history: every "http://" removed.
QStringList CompletionForm(const QStringList& history);

// The first entry that begins with the candidate, ignoring case; -1 when
// none does.
int FindCompletion(const QStringList& list, const QString& candidate);

// What a typed character makes of the box: the candidate is the text with
// every occurrence of the selected part removed, followed by the character.
QString CompletionCandidate(const QString& text, int selStart, int selLength, QChar typed);
