// The options dialog's frame "澜钧浏览器 选项": the page tree on the left and
// the pages on the right, one shown at a time. It creates, places, shows and
// unloads the pages and holds no settings logic. One frame at a time exists
// in the program; every opening creates its pages anew.
#pragma once
#include "options/IOptionForm.h"
#include "options/mOptionDecisions.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>

class CmnTreeView;
class OptionPage;

class frmOption : public QDialog {
    Q_OBJECT
public:
    // The page of each index, or null for a page this program does not
    // offer: its tree items are then shown greyed and cannot be chosen.
    using PageMaker = std::function<OptionPage*()>;
    static std::array<PageMaker, options::kPageCount> PageMakers();

    explicit frmOption(QWidget* owner);
    ~frmOption() override;

    void Form_Load();
    void m_cTvwMain_SelectChanged(qintptr hItemOld, qintptr hItemNew);

    CmnTreeView* TreeView() const { return m_cTvwMain; }
    // The page of an index; null when it is not offered or already unloaded.
    OptionPage* PageAt(int index) const;
    // The tree item (a handle of the tree) of position 0..15 in tree order.
    qintptr TreeItemAt(int position) const;
    // True once the frame has closed (it goes away with the next turn of
    // the event loop).
    bool Unloaded() const { return m_unloaded; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Form_QueryUnload();

    CmnTreeView* m_cTvwMain = nullptr;
    std::array<QPointer<OptionPage>, options::kPageCount> m_pages{};
    std::array<qintptr, 16> m_items{};
    bool m_unloaded = false;
};

// Command 44 of the main menu: shows the program's one options frame,
// modeless and owned by `owner`; a frame already open is only brought
// forward.
frmOption* ShowOptionFrame(QWidget* owner);
// The open frame, null when none.
frmOption* CurrentOptionFrame();
