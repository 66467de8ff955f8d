/*
 * Turns button clicks into edits of the list and reports them through signals, whose reference
 * arguments bring the owner's answers back at once. A move exchanges two texts, asks the owner for
 * two record addresses and exchanges the bytes there; additions and deletions ask first and report
 * again when done. Handlers may do anything, even destroy the list, so the guarded list pointer is
 * tested again after signals that are followed by more work on it.
 */
#include "uikit/cListMove.h"

#include <QByteArray>

namespace {
// The check state an item last reported.
constexpr int kCheckSeenRole = Qt::UserRole + 0x4C4D;
} // namespace

void cListMove::unbind()
{
    // Without cutting the old connections, binding the same controls twice would run each click
    // twice.
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
    m_connections.clear();
}

void cListMove::IniMe(QListWidget* list, QPushButton* upButton, QPushButton* downButton, QPushButton* addButton,
                      QPushButton* deleteButton)
{
    unbind();
    m_List = list;
    m_CmdUp = upButton;
    m_CmdDown = downButton;
    m_CmdAdd = addButton;
    m_CmdDel = deleteButton;
    if (list) {
        // The list reports its Click whenever its current row changes, by the
        // user or by the program.
        m_connections << connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0) {
                int index = row;
                emit ListClick(index);
            }
        });
        // An item's data changes for its text too: only a new check state
        // is a check.
        m_connections << connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
            if (!m_List || m_List->count() < 1 || !(item->flags() & Qt::ItemIsUserCheckable))
                return;
            const QVariant known = item->data(kCheckSeenRole);
            const int state = int(item->checkState());
            if (known.isValid() && known.toInt() == state)
                return;
            // The state is stored before anything is reported. Storing it raises itemChanged
            // again, and that nested call finds the state already known and returns above.
            item->setData(kCheckSeenRole, state);
            // An item seen for the first time with an empty box is only recorded; one first seen
            // checked is reported.
            if (!known.isValid() && state == Qt::Unchecked)
                return;
            bool checked = state == Qt::Checked;
            emit ListCheck(m_List->row(item), checked);
        });
    }
    if (upButton)
        m_connections << connect(upButton, &QPushButton::clicked, this, &cListMove::MoveUpClick);
    if (downButton)
        m_connections << connect(downButton, &QPushButton::clicked, this, &cListMove::MoveDownClick);
    if (addButton)
        m_connections << connect(addButton, &QPushButton::clicked, this, &cListMove::AddClick);
    if (deleteButton)
        m_connections << connect(deleteButton, &QPushButton::clicked, this, &cListMove::DeleteClick);
}

void cListMove::ExchangeBytes(qintptr ptUp, qintptr ptDown, qintptr lenData)
{
    // An owner that leaves the addresses and length at 0 gets no exchange. The two blocks must not
    // overlap, as memcpy requires.
    if (ptUp == 0 || ptDown == 0 || lenData <= 0 || ptUp == ptDown)
        return;
    QByteArray temp(int(lenData), Qt::Uninitialized);
    void* up = reinterpret_cast<void*>(ptUp);
    void* down = reinterpret_cast<void*>(ptDown);
    std::memcpy(temp.data(), up, size_t(lenData));
    std::memcpy(up, down, size_t(lenData));
    std::memcpy(down, temp.constData(), size_t(lenData));
}

// Exchanges rows upper and upper + 1, which the callers have checked to exist. Up from row 3 calls
// move(2, true) and ends on row 2; down from row 3 calls move(3, false) and ends on row 4.
void cListMove::move(int upper, bool up)
{
    QListWidgetItem* a = m_List->item(upper);
    QListWidgetItem* b = m_List->item(upper + 1);
    // Only the texts change places; check marks and item data stay.
    const QString text = a->text();
    a->setText(b->text());
    b->setText(text);
    int iUp = upper;
    int iDown = upper + 1;
    qintptr ptUp = 0, ptDown = 0, lenData = 0;
    if (up)
        emit MoveUp(iUp, iDown, ptUp, ptDown, lenData);
    else
        emit MoveDown(iUp, iDown, ptUp, ptDown, lenData);
    // The addresses are used after the handler has returned, so they must not point to its local
    // variables.
    ExchangeBytes(ptUp, ptDown, lenData);
    // Selecting comes last, so the ListClick it raises finds the owner's records already in their
    // new order.
    if (m_List)
        m_List->setCurrentRow(up ? upper : upper + 1);
}

void cListMove::MoveUpClick()
{
    if (!m_List)
        return;
    const int i = m_List->currentRow();
    if (i <= 0 || i >= m_List->count())
        return;
    move(i - 1, true);
}

void cListMove::MoveDownClick()
{
    if (!m_List)
        return;
    const int i = m_List->currentRow();
    if (i < 0 || i >= m_List->count() - 1)
        return;
    move(i, false);
}

void cListMove::AddClick()
{
    if (!m_List)
        return;
    QString newData = QStringLiteral("New Item");
    bool cancel = false;
    emit AddItem(cancel, newData);
    if (cancel || !m_List)
        return;
    m_List->addItem(newData);
    // This raises ListClick for the new row before AddItemAfter is sent.
    m_List->setCurrentRow(m_List->count() - 1);
    emit AddItemAfter();
}

void cListMove::DeleteClick()
{
    if (!m_List)
        return;
    const int i = m_List->currentRow();
    if (i < 0)
        return;
    bool cancel = false;
    int vIndex = i;
    emit DelItem(cancel, vIndex);
    // The handler may have changed vIndex or the list itself, so the row is checked against the
    // present count.
    if (cancel || !m_List || vIndex < 0 || vIndex >= m_List->count())
        return;
    {
        // The row goes first; the current row is set below.
        const QSignalBlocker quiet(m_List);
        delete m_List->takeItem(vIndex);
        // With signals blocked, the list's own choice of a new current row goes unreported.
        // Starting from -1 makes the selection below a real change, so ListClick is sent even when
        // the row number stays the same.
        m_List->setCurrentRow(-1);
    }
    // Deleting row 2 of three leaves two rows, so row 1 is selected; deleting the only row gives
    // -1 and nothing is selected.
    if (vIndex > m_List->count() - 1)
        vIndex -= 1;
    if (vIndex >= 0)
        m_List->setCurrentRow(vIndex);
    emit DelItemAfter();
}
