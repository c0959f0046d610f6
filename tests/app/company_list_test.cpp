// The company list's own contract: indexes, records and its width.

#include "error_message.h"
#include "list_box.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace nuvro::test {
namespace {

// One list goes through its life in order: refused while empty, filled, selected from, pushed
// sideways in vain, then cleared. The steps build on one another: the two entries appended first
// make the wide one index 2, and only the clearing makes index 0 refused again. The clock given to
// the list stands still, so elapsed time plays no part.
TEST(CompanyList, RefusesIndexesOfNoEntryWithTheListsMessageAndOwnsNoRecord) {
    TListBox list([] { return std::chrono::steady_clock::time_point{}; });
    TEmpresa first{"Primeira", "", "/dados/1.Nuvro"};
    TEmpresa second{"Segunda", "", "/dados/2.Nuvro"};
    const auto messageOf = MessageOf<EListError>;

    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(messageOf([&] { list.Select(0); }), "List index out of bounds (0)");
    EXPECT_EQ(list.Append("Primeira CNPJ: ", &first), 0);
    EXPECT_EQ(list.Append("Segunda CNPJ: ", &second), 1);
    EXPECT_EQ(list.Record(1), &second);
    // Appending selects nothing; -1 stands until Select is called.
    EXPECT_EQ(list.SelectedIndex(), -1);
    // With two entries the valid indexes are 0 and 1, so -1 and 2 test both edges; the message
    // carries the refused index.
    EXPECT_EQ(messageOf([&] { list.Record(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(messageOf([&] { list.Record(2); }), "List index out of bounds (2)");
    EXPECT_EQ(messageOf([&] { list.Select(-3); }), "List index out of bounds (-3)");
    list.Select(1);
    EXPECT_EQ(list.SelectedIndex(), 1);
    list.Select(0);
    EXPECT_EQ(list.SelectedIndex(), 0);

    // An entry wider than the list is cut off at the right; the list never scrolls sideways.
    list.resize(200, 100);
    list.show();
    list.Append(std::string(300, 'W') + " CNPJ: ", &first);
    list.Select(2);
    // Lays the entries out now, so the scroll range takes in the 300-character entry before the
    // keys arrive.
    list.doItemsLayout();
    QTest::keyClick(&list, Qt::Key_End);
    QTest::keyClick(&list, Qt::Key_Right);
    // An angle delta of -240 is two wheel notches of 120, purely horizontal.
    QWheelEvent sideways(QPointF(50, 20), list.viewport()->mapToGlobal(QPointF(50, 20)), {},
                         QPoint(-240, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list.viewport(), &sideways);
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
    list.hide();

    list.Clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.SelectedIndex(), -1);
    EXPECT_EQ(first.Nome, "Primeira"); // the records are the caller's, untouched
    EXPECT_EQ(messageOf([&] { list.Record(0); }), "List index out of bounds (0)");
}

} // namespace
} // namespace nuvro::test
