// The program's drop target of a page: wraps the control's own target. Drags
// the control accepts (into a text field) go on to it; drags it refuses go to
// the drag handlers of the active page, which run the drag actions.
#pragma once
#include "pagehost/DataObjectWB.h"
#include "platform/webctl_DropTarget.h"

#include <memory>

class cIDropTarget : public webctl::IDropTarget {
public:
    explicit cIDropTarget(std::shared_ptr<webctl::IDropTarget> own) : m_o_pDropTarget(std::move(own)) {}

    std::shared_ptr<webctl::IDropTarget> m_o_pDropTarget;

    void DragEnter(const dataobject::DataObject& data, int keyState, QPoint pt, int& effect) override;
    void DragOver(int keyState, QPoint pt, int& effect) override;
    void DragLeave() override;
    void Drop(const dataobject::DataObject& data, int keyState, QPoint pt, int& effect) override;

private:
    bool m_accepted = false;
    std::unique_ptr<DataObjectWB> m_reader;
};
