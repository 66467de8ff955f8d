// Reads the data of one drag over a page: its text or address, its files,
// the "HTML Format" text and fragment, and the address of a dragged picture.
// The drop target gives it the data; it lives for one drag.
#pragma once
#include "platform/dataobject.h"

#include <QString>
#include <QStringList>

class cIDropTarget;

class DataObjectWB {
public:
    DataObjectWB() = default;
    // A reader over the data of a drag (which must outlive it).
    explicit DataObjectWB(const dataobject::DataObject* data) : m_data(data) {}

    // The address ("UniformResourceLocator"), else the text; empty when
    // neither is offered.
    QString GetText() const;
    // The dropped files' full paths, full-width characters in narrow form.
    QStringList Files() const;
    // The dragged picture's absolute address; empty for anything else.
    QString GetImageUrl() const;
    // The whole "HTML Format" text; empty when not offered.
    QString GetCFHtml() const;
    QString GetFragment(const QString& vHtml) const;
    // Above 0 for a picture: the position of its img tag in the fragment.
    int IsImageDrop(const QString& vImghtml) const;
    // "img", "url", "text" or empty, from the formats offered.
    QString GetHtmlDragDropType() const;
    // The drag started in a window of this program.
    bool FromThisProgram() const { return m_data && m_data->FromThisProgram(); }

private:
    friend class cIDropTarget;
    void AttachDataObject(const dataobject::DataObject* data) { m_data = data; }

    const dataobject::DataObject* m_data = nullptr;
};
