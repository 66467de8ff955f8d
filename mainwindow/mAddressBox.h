// The decisions of the address box, kept free of windows so that tables of
// cases can check them: which address a typed text and a mode give, the
// parent of an address, the encoding of search words, the text a second
// start hands over and the text taken from the clipboard.
#pragma once
#include <QList>
#include <QString>
#include <qnamespace.h>

// One search engine as the address box sees it: its key and its address
// template with "{keyword}".
struct EngineRef {
    QString Name;
    QString Url;
};

// Modifier bits of a key press: 1 Shift, 2 Ctrl, 4 Alt.
inline constexpr int kShiftBit = 1;
inline constexpr int kCtrlBit = 2;
inline constexpr int kAltBit = 4;

// The six address modes of section "Addbar Key".
struct AddbarKeys {
    int Enter = 3;
    int Ctrl = 3;
    int Shift = 1;
    int Alt = 2;
    int CtrlShift = 4;
    int AltShift = 5;
};

// The mode Enter uses with the held modifier bits; -1 when Enter does
// nothing (Ctrl+Alt+Shift). Ctrl+Alt is always mode 0 (as typed).
int ModeForShift(const AddbarKeys& keys, int shiftBits);

// Each character in code page 936: a double-byte character as "%XX%YY",
// letters unchanged, every other character as "%" and two upper-case hex
// digits (digits and punctuation included). A character the code page does
// not hold is encoded as "?" would be.
QString URLEncode(const QString& strURL);

// True when the text holds a character that takes two bytes in code page 936.
bool HasDoubleByte(const QString& text);

// Every "{keyword}" of the template replaced by the encoded text.
QString FillSearchTemplate(const QString& urlTemplate, const QString& text);

// The address of a search for text with the engine whose lower-cased name is
// key (the last such engine wins); empty when none has that name.
QString SearchAddressForKey(const QList<EngineRef>& engines, const QString& key, const QString& text);

// The address a mode makes of the box text; empty means "the text as typed".
QString AddressForMode(int mode, const QString& text, const QList<EngineRef>& engines);

// The engine key of the default search choice (0 "ljsea", 1 "baidu",
// 2 "google"; anything else counts as 0).
QString DefaultEngineKey(int gDefaultSearchEgn);

// The host of the search used when no engine has the wanted key.
inline constexpr const char* kFallbackSearchHost = "www.baidu.com";

// A search for text with the default engine (key from DefaultEngineKey); the
// fallback search host when no engine has that key.
QString SearchWithEngines(const QList<EngineRef>& engines, int gDefaultSearchEgn, const QString& text);

// True when an address typed in the box is searched instead of opened: no
// "www" (case counts), no ":" and at least one double-byte character.
bool IsSearchText(const QString& address);

// The parent address (one level up), or an empty text when there is none.
QString ParentAddress(const QString& address);

// The address a second start hands over: one pair of enclosing double quotes
// removed, otherwise the text unchanged.
QString StripEnclosingQuotes(const QString& text);

// The clipboard text as an address: trimmed, every space removed, every
// LF CR pair removed.
QString CleanClipboardText(const QString& text);

// The address a command line stands for: enclosing quotes removed
// (StripEnclosingQuotes); an absolute local path becomes its file address,
// so that it is opened, not searched for.
QString AddressFromCommandLine(const QString& text);

// Whether a page's address leaves the box alone: only while the user types
// into it for the page that is still current (editingPage is the slot that
// was current when the typing began).
bool KeepTypedAddress(bool editing, int editingPage, int currentPage);

// Whether a page's address written into the box comes selected whole: the
// box has the keyboard and holds nothing the user has begun on (it is empty,
// or its whole text is selected, as Alt+D leaves it). The next key then
// replaces the address instead of being added to its end. selectionStart
// (-1 for none) and selectionLength are the box's selection before the write.
bool SelectsWrittenAddress(bool hasKeyboard, const QString& shown, int selectionStart, int selectionLength);

// Whether the typing survives a focus change of this reason: the box's own
// drop-down list and a switch to another program take the focus only for a
// while.
bool KeepsTypingOnFocusOut(Qt::FocusReason reason);

// What an address typed or chosen in the box is: a page to open, a mail
// address for the desktop's mail program, or an address the pages cannot
// open (scripts are not run from the box; the engine has no FTP).
enum class TypedAddressKind { Page, Mail, Refused };
TypedAddressKind KindOfTypedAddress(const QString& address);

// The status-bar text for an address the box does not open.
QString RefusedAddressText(const QString& address);

// What goes to the clipboard when the box's text is copied: the page's exact
// address when the whole text shown for it was copied (the bytes the page
// loads, whatever the box decoded for reading); empty when the copy stays as
// it is (a part, or a text the user typed).
QString CopiedAddress(const QString& copied, const QString& boxText, const QString& pageAddress);
