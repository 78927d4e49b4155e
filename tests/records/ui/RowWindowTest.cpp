#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>

#include "records/ui/RowWindow.h"

namespace ohmwise::records::ui {
namespace {

class RowWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.SetVisibleRows(10);
        Append(25);
    }

    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            const int row = source_.rowCount();
            source_.insertRows(row, 1);
            source_.setData(source_.index(row), QString::number(row));
        }
    }

    // The source rows the window shows, by their text.
    QStringList Shown() const {
        QStringList shown;
        for (int row = 0; row < window_.rowCount(); ++row) {
            shown << window_.index(row, 0).data().toString();
        }
        return shown;
    }

    static QStringList Numbers(int first, int count) {
        QStringList numbers;
        for (int i = first; i < first + count; ++i) numbers << QString::number(i);
        return numbers;
    }

    QStringListModel source_;
    RowWindow window_{source_};
    // Fails the test on any inconsistent signal or count of the window.
    QAbstractItemModelTester tester_{&window_,
                                     QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(RowWindowTest, ShowsTheVisibleRowsAndOneCutOff) {
    window_.SetFirst(0);
    EXPECT_EQ(Shown(), Numbers(0, 11));
    window_.SetFirst(12);
    EXPECT_EQ(Shown(), Numbers(12, 11));
    EXPECT_EQ(window_.SourceRow(3), 15);
    EXPECT_EQ(window_.WindowIndex(15, 0).row(), 3);
    EXPECT_FALSE(window_.WindowIndex(11, 0).isValid());
    EXPECT_FALSE(window_.WindowIndex(23, 0).isValid());
}

TEST_F(RowWindowTest, FirstRowIsHeldInRange) {
    const struct {
        int asked;
        int first;
    } cases[] = {{-5, 0}, {7, 7}, {15, 15}, {16, 15}, {1000, 15}};
    for (const auto& c : cases) {
        window_.SetFirst(c.asked);
        EXPECT_EQ(window_.First(), c.first) << c.asked;
    }
    EXPECT_EQ(window_.LastFirst(), 15);
    EXPECT_EQ(Shown(), Numbers(15, 10));  // the last rows, none cut off
}

TEST_F(RowWindowTest, AtTheEndNewRowsComeIntoView) {
    window_.SetFirst(window_.LastFirst());
    QSignalSpy changed(&window_, &QAbstractItemModel::dataChanged);
    QSignalSpy shifted(&window_, &RowWindow::Shifted);
    Append(3);
    EXPECT_EQ(window_.First(), 18);
    EXPECT_EQ(Shown(), Numbers(18, 10));
    // Each append moved the window by one row: the views move the rows they
    // show one place up and repaint only the bottom rows, the new one last.
    ASSERT_EQ(shifted.count(), 3);
    for (const QList<QVariant>& signal : shifted) EXPECT_EQ(signal.at(0).toInt(), 1);
    ASSERT_FALSE(changed.isEmpty());
    for (const QList<QVariant>& signal : changed) {
        EXPECT_GE(signal.at(0).toModelIndex().row(), window_.rowCount() - 2);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), window_.rowCount() - 1);
    }
}

// A window moved by as many rows as it holds or more shows none of its old
// rows: every row is new.
TEST_F(RowWindowTest, AJumpRepaintsTheWholeWindow) {
    window_.SetFirst(0);
    QSignalSpy changed(&window_, &QAbstractItemModel::dataChanged);
    QSignalSpy shifted(&window_, &RowWindow::Shifted);
    window_.SetFirst(2);  // a short step keeps most rows
    window_.SetFirst(2 + window_.rowCount());
    ASSERT_EQ(shifted.count(), 1);
    EXPECT_EQ(shifted.at(0).at(0).toInt(), 2);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(1).at(1).toModelIndex().row(), window_.rowCount() - 1);
}

TEST_F(RowWindowTest, FurtherUpNewRowsLeaveTheViewAlone) {
    window_.SetFirst(4);
    QSignalSpy changed(&window_, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&window_, &RowWindow::Moved);
    Append(3);
    EXPECT_EQ(window_.First(), 4);
    EXPECT_EQ(Shown(), Numbers(4, 11));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(moved.count(), 3);  // the scroll range grew
    EXPECT_EQ(window_.LastFirst(), 18);
}

TEST_F(RowWindowTest, ShortTableGrowsTheWindow) {
    QStringListModel few;
    RowWindow window(few);
    QAbstractItemModelTester tester(&window, QAbstractItemModelTester::FailureReportingMode::Fatal);
    window.SetVisibleRows(10);
    EXPECT_EQ(window.rowCount(), 0);
    few.insertRows(0, 3);
    EXPECT_EQ(window.rowCount(), 3);
    EXPECT_EQ(window.First(), 0);
    EXPECT_TRUE(window.ShowsLastRows());
}

TEST_F(RowWindowTest, ResizingKeepsTheEndInView) {
    window_.SetFirst(window_.LastFirst());
    window_.SetVisibleRows(4);
    EXPECT_EQ(Shown(), Numbers(21, 4));
    window_.SetVisibleRows(30);  // more room than rows
    EXPECT_EQ(window_.First(), 0);
    EXPECT_EQ(Shown(), Numbers(0, 25));
    window_.SetVisibleRows(0);  // a collapsed grid still shows a row
    EXPECT_EQ(window_.VisibleRows(), 1);
}

TEST_F(RowWindowTest, ResetStartsAfresh) {
    window_.SetFirst(12);
    QSignalSpy reset(&window_, &QAbstractItemModel::modelReset);
    source_.setStringList({"a", "b"});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(window_.First(), 0);
    EXPECT_EQ(Shown(), QStringList({"a", "b"}));
    source_.removeRows(0, 2);
    EXPECT_EQ(window_.rowCount(), 0);
}

TEST_F(RowWindowTest, SourceChangesReachOnlyShownRows) {
    window_.SetFirst(5);
    QSignalSpy changed(&window_, &QAbstractItemModel::dataChanged);
    source_.setData(source_.index(7), "seven");
    source_.setData(source_.index(2), "two");      // above the window
    source_.setData(source_.index(20), "twenty");  // below it
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).toModelIndex().row(), 2);
    EXPECT_EQ(window_.index(2, 0).data().toString(), "seven");
}

}  // namespace
}  // namespace ohmwise::records::ui
