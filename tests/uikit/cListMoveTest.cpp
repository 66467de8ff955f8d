// The list editor with move buttons: a list and four buttons, with an owner
// that keeps records parallel to the rows and answers the editor's events.
#include "uikit/cListMove.h"

#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct Record {
    QString title;
    QString url;
};
} // namespace
// Specialises a Qt template, which has to happen at global scope, so the unnamed namespace is
// closed and reopened around it. It also has to come before the first use of the trait for Record
// in the assertions below.
Q_DECLARE_TYPEINFO(Record, Q_RELOCATABLE_TYPE);
namespace {

// A record that points into itself: exchanging its bytes would leave each
// pointing into the other. HandOver refuses it when the program is built.
struct SelfPointing {
    char text[8] = {};
    char* cursor = text;
    SelfPointing() = default;
    // Rebuilds the cursor from its offset: one that stood 3 characters into the other text stands
    // 3 into this one. This hand-written copy also keeps the type from being trivially copyable.
    SelfPointing(const SelfPointing& o) : cursor(text + (o.cursor - o.text)) { std::memcpy(text, o.text, sizeof text); }
};
static_assert(cListMove::BytesMovable<Record>);
static_assert(cListMove::BytesMovable<int>);
static_assert(cListMove::BytesMovable<QString>);
static_assert(!cListMove::BytesMovable<SelfPointing>);

// An owner as the options pages are: records parallel to the rows, handed
// over on moves, removed on deletions, appended on additions.
struct Owner {
    // The list and the buttons are declared before the editor, so they outlive it on destruction.
    QListWidget list;
    QPushButton up, down, add, del;
    cListMove editor;
    QList<Record> records;
    QStringList events;
    bool cancelAdd = false;
    bool cancelDelete = false;
    bool handOver = true;

    // The handlers capture this, so an Owner has to stay at its address while the editor can raise
    // events. Rows and records are filled before any handler is connected, so filling them logs
    // nothing.
    explicit Owner(const QStringList& titles)
    {
        for (const QString& t : titles) {
            records.append({t, QStringLiteral("u-") + t});
            list.addItem(t);
        }
        editor.IniMe(&list, &up, &down, &add, &del);
        QObject::connect(&editor, &cListMove::ListClick, [this](int& i) { events << QStringLiteral("click %1").arg(i); });
        // The arguments are references, and the handler answers through them. The text arrives
        // with a default, is logged, and is replaced only when the addition goes ahead. The record
        // is appended here, at the same end of the list where the new row appears.
        QObject::connect(&editor, &cListMove::AddItem, [this](bool& cancel, QString& text) {
            events << QStringLiteral("add ") + text;
            cancel = cancelAdd;
            if (!cancel) {
                records.append({QStringLiteral("新建"), QString()});
                text = QStringLiteral("新建");
            }
        });
        QObject::connect(&editor, &cListMove::AddItemAfter, [this] { events << QStringLiteral("added"); });
        // The index is the row's position before the deletion, so it still fits the records. On a
        // cancel the record has to stay, or records and rows would no longer match.
        QObject::connect(&editor, &cListMove::DelItem, [this](bool& cancel, int& index) {
            events << QStringLiteral("del %1").arg(index);
            cancel = cancelDelete;
            if (!cancel)
                records.removeAt(index);
        });
        QObject::connect(&editor, &cListMove::DelItemAfter, [this] { events << QStringLiteral("deleted"); });
        // Builds the handler for both directions; only the logged name differs. Either way iUp is
        // the upper row and iDown the one below it: moving row 1 up and moving row 0 down both
        // report 0 and 1. Addresses of records hold only until the list grows, shrinks or
        // detaches, so nothing may change it while they are in use.
        const auto move = [this](const char* name) {
            return [this, name](int& iUp, int& iDown, qintptr& ptUp, qintptr& ptDown, qintptr& len) {
                events << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(iUp).arg(iDown);
                if (handOver)
                    cListMove::HandOver(records[iUp], records[iDown], ptUp, ptDown, len);
            };
        };
        QObject::connect(&editor, &cListMove::MoveUp, move("up"));
        QObject::connect(&editor, &cListMove::MoveDown, move("down"));
    }
    QStringList rows() const
    {
        QStringList r;
        for (int i = 0; i < list.count(); ++i)
            r << list.item(i)->text();
        return r;
    }
    QStringList recordTitles() const
    {
        QStringList r;
        for (const Record& rec : records)
            r << rec.title;
        return r;
    }
};

struct MoveCase {
    // Becomes the suffix of the generated test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    int current;
    char button;  // 'u' up, 'd' down, 'x' delete
    // Serves as the expected record titles too, since the owner starts with titles equal to the
    // row texts.
    QStringList rows;      // afterwards
    int currentAfter;
    QStringList events;    // raised, without the clicks of the first selection
};

class ListMoveCases : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ListMoveCases, RowsRecordsAndEventsStayInStep)
{
    const MoveCase& c = GetParam();
    Owner o({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    o.list.setCurrentRow(c.current);
    // Selecting the starting row may log a click of its own; clearing here leaves only what the
    // button raises.
    o.events.clear();
    QPushButton& b = c.button == 'u' ? o.up : c.button == 'd' ? o.down : o.del;
    b.click();
    EXPECT_EQ(o.rows(), c.rows);
    EXPECT_EQ(o.recordTitles(), c.rows) << "the owner's records follow the rows";
    // Each url was derived from its title, so an exchange that moved only part of a record would
    // show up here.
    for (const Record& r : o.records)
        EXPECT_EQ(r.url, QStringLiteral("u-") + r.title) << "records move whole";
    EXPECT_EQ(o.list.currentRow(), c.currentAfter);
    EXPECT_EQ(o.events, c.events);
}

const auto L = [](std::initializer_list<const char*> items) {
    QStringList l;
    for (const char* i : items)
        l << QString::fromUtf8(i);
    return l;
};

// UpFromMiddle, traced: b in row 1 trades places with a, the owner sees "up 0 1", and the
// selection follows b to row 0, which logs "click 0". After a deletion the selection keeps its
// index if a row is still there: deleting row 1 of three selects c, now row 1, while deleting row
// 2 falls back to row 1. The new selection is reported before "deleted".
INSTANTIATE_TEST_SUITE_P(
    Table, ListMoveCases,
    ::testing::Values(
        MoveCase{"UpFromMiddle", 1, 'u', L({"b", "a", "c"}), 0, L({"up 0 1", "click 0"})},
        MoveCase{"UpFromLast", 2, 'u', L({"a", "c", "b"}), 1, L({"up 1 2", "click 1"})},
        MoveCase{"UpOnFirstDoesNothing", 0, 'u', L({"a", "b", "c"}), 0, L({})},
        MoveCase{"DownFromFirst", 0, 'd', L({"b", "a", "c"}), 1, L({"down 0 1", "click 1"})},
        MoveCase{"DownOnLastDoesNothing", 2, 'd', L({"a", "b", "c"}), 2, L({})},
        MoveCase{"UpWithoutSelectionDoesNothing", -1, 'u', L({"a", "b", "c"}), -1, L({})},
        MoveCase{"DownWithoutSelectionDoesNothing", -1, 'd', L({"a", "b", "c"}), -1, L({})},
        MoveCase{"DeleteMiddleSelectsTheNext", 1, 'x', L({"a", "c"}), 1, L({"del 1", "click 1", "deleted"})},
        MoveCase{"DeleteLastSelectsTheNewLast", 2, 'x', L({"a", "b"}), 1, L({"del 2", "click 1", "deleted"})},
        MoveCase{"DeleteWithoutSelectionDoesNothing", -1, 'x', L({"a", "b", "c"}), -1, L({})}),
    [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.name); });

TEST(cListMove, AddAppendsTheOwnersTextAndSelectsIt)
{
    Owner o({QStringLiteral("a")});
    o.add.click();
    EXPECT_EQ(o.rows(), QStringList({QStringLiteral("a"), QStringLiteral("新建")}));
    EXPECT_EQ(o.list.currentRow(), 1);
    // The default text is what the owner was offered; the row carries the owner's replacement. The
    // new row is already selected when "added" comes.
    EXPECT_EQ(o.events, QStringList({QStringLiteral("add New Item"), QStringLiteral("click 1"), QStringLiteral("added")}));
}

TEST(cListMove, CancelledAddOrDeleteChangesNothing)
{
    Owner o({QStringLiteral("a"), QStringLiteral("b")});
    o.cancelAdd = true;
    o.add.click();
    EXPECT_EQ(o.rows(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(o.events.contains(QStringLiteral("added")));
    o.list.setCurrentRow(0);
    o.cancelDelete = true;
    o.events.clear();
    o.del.click();
    EXPECT_EQ(o.rows(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // A refused deletion ends after the question: neither a new selection nor "deleted" follows.
    EXPECT_EQ(o.events, QStringList({QStringLiteral("del 0")}));
}

TEST(cListMove, DeletingTheOnlyRowLeavesNoCurrentRow)
{
    Owner o({QStringLiteral("a")});
    o.list.setCurrentRow(0);
    o.events.clear();
    o.del.click();
    EXPECT_EQ(o.list.count(), 0);
    EXPECT_EQ(o.list.currentRow(), -1);
    EXPECT_TRUE(o.records.isEmpty());
    // With no row left to select, no click comes between the two events.
    EXPECT_EQ(o.events, QStringList({QStringLiteral("del 0"), QStringLiteral("deleted")}));
}

TEST(cListMove, AMoveAnsweredWithoutRecordsMovesOnlyTheTexts)
{
    Owner o({QStringLiteral("a"), QStringLiteral("b")});
    // The owner still logs the move but leaves the three exchange values untouched, so its records
    // keep their order while the row texts trade places.
    o.handOver = false;
    o.list.setCurrentRow(1);
    o.up.click();
    EXPECT_EQ(o.rows(), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(o.recordTitles(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(cListMove, CheckMarksStayWhereTheyWere)
{
    Owner o({QStringLiteral("a"), QStringLiteral("b")});
    o.list.item(0)->setFlags(o.list.item(0)->flags() | Qt::ItemIsUserCheckable);
    o.list.item(1)->setFlags(o.list.item(1)->flags() | Qt::ItemIsUserCheckable);
    o.list.item(0)->setCheckState(Qt::Checked);
    o.list.item(1)->setCheckState(Qt::Unchecked);
    QList<bool> checks;
    // Connected after the marks are set up, so the initial states are not collected.
    QObject::connect(&o.editor, &cListMove::ListCheck, [&](int, bool& on) { checks << on; });
    o.list.setCurrentRow(0);
    o.down.click();
    EXPECT_EQ(o.rows(), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    // Marks belong to positions, not texts: a was checked in row 0, and after the move b stands
    // there with the mark.
    EXPECT_EQ(o.list.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(o.list.item(1)->checkState(), Qt::Unchecked);
    o.list.item(1)->setCheckState(Qt::Checked);
    // The single entry comes from the explicit check just above, which shows that the move itself
    // reported no change of marks.
    EXPECT_EQ(checks, QList<bool>({true}));
}

TEST(cListMove, ExchangeBytesNeedsAllThreeValues)
{
    int a = 1, b = 2;
    // The values are two addresses and a length in bytes. A zero length, then a zero address, must
    // leave both numbers alone; only the complete third call swaps 1 and 2.
    cListMove::ExchangeBytes(reinterpret_cast<qintptr>(&a), reinterpret_cast<qintptr>(&b), 0);
    EXPECT_EQ(a, 1);
    cListMove::ExchangeBytes(reinterpret_cast<qintptr>(&a), 0, sizeof(int));
    EXPECT_EQ(a, 1);
    cListMove::ExchangeBytes(reinterpret_cast<qintptr>(&a), reinterpret_cast<qintptr>(&b), sizeof(int));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

} // namespace
