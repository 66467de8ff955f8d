// The data of a drag and drop in the clipboard formats the program reads:
// plain text in the ANSI code page (CF_TEXT) and as Unicode (CF_UNICODETEXT), an address
// ("UniformResourceLocator"), an HTML fragment with its header ("HTML
// Format", UTF-8, with StartFragment/EndFragment markers and SourceURL), a
// list of dropped files (CF_HDROP) and a picture (CF_DIB). A DataObject is
// made from the QMimeData of a Qt drag and keeps a copy of what it needs, so
// it stays usable after the drag's own data has gone.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QMimeData;

namespace dataobject {

inline constexpr int CF_TEXT = 1;
inline constexpr int CF_DIB = 8;
inline constexpr int CF_UNICODETEXT = 13;
inline constexpr int CF_HDROP = 15;

inline constexpr int DROPEFFECT_NONE = 0;
inline constexpr int DROPEFFECT_COPY = 1;
inline constexpr int DROPEFFECT_MOVE = 2;
inline constexpr int DROPEFFECT_LINK = 4;

// The number of a registered format: the same name always gives the same
// number (0xC000 and above); an empty name gives 0.
int RegisterClipboardFormat(const QString& name);
inline const QString kUrlFormatName = QStringLiteral("UniformResourceLocator");
inline const QString kHtmlFormatName = QStringLiteral("HTML Format");

// The "HTML Format" text of a fragment: the header with its byte offsets and
// the source address, then the fragment between the two markers.
QByteArray MakeHtmlFormat(const QString& fragment, const QString& sourceUrl);

// The text of a medium that holds ANSI text: the bytes before the first NUL,
// from the ANSI code page.
QString ReadAnsiText(const QByteArray& memory);
// The text of a medium that holds Unicode text (UTF-16, the machine's byte
// order): the characters before the first NUL.
QString ReadUnicodeText(const QByteArray& memory);

class DataObject {
public:
    DataObject() = default;
    // sourceUrl: the address of the page the drag came from (empty when it
    // came from elsewhere); it becomes the SourceURL of the HTML format.
    explicit DataObject(const QMimeData* mime, const QString& sourceUrl = QString(), bool fromThisProgram = false);

    // The drag started in a window of this program.
    bool FromThisProgram() const { return m_fromThisProgram; }

    // Whether the format (CF_* or a registered number) is offered.
    bool QueryGetData(int format) const;
    // The bytes of a text format as the memory of a Windows medium holds them
    // (CF_TEXT and the address in the ANSI code page, CF_UNICODETEXT in
    // UTF-16, "HTML Format" in UTF-8, each ending in a NUL); nothing when the format is not offered. CF_HDROP
    // and CF_DIB are read with DropFiles and Picture.
    std::optional<QByteArray> GetData(int format) const;
    // The dropped local files, full paths in order (CF_HDROP).
    QStringList DropFiles() const;

    bool isEmpty() const { return !m_hasText && !m_hasHtml && m_urls.isEmpty() && !m_hasPicture; }

private:
    QString m_text;
    bool m_hasText = false;
    QString m_html;
    bool m_hasHtml = false;
    QString m_sourceUrl;
    bool m_fromThisProgram = false;
    QList<QUrl> m_urls;
    bool m_hasPicture = false;
    // The first address of the drag that is not a local file.
    QString webAddress() const;
};

// The drop effects a drag offers (DROPEFFECT_*), from the actions its source
// allows. The engine allows linking for every drag out of a page: for a drag
// from this program the link effect stays only when the data names an
// address, as a link's does.
int EffectsFromActions(int possibleActions, const DataObject& data);

} // namespace dataobject
