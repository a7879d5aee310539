// The list model under Qt's own model checker through every kind of list change, flat and
// grouped.
#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/jobs/file_list.h"
#include "app/jobs/grouping.h"
#include "app/jobs/list_columns.h"
#include "gui/filelist/file_list_model.h"

namespace sundrel::gui {
namespace {

// Every entry lies in "/music/", so a name such as "a.mp3" gives the path "/music/a.mp3", which
// RenameFile and the drag test use.
CListEntry Entry(const std::string& name, const std::string& artist) {
  CListEntry entry;
  entry.name = name;
  entry.path = "/music/";
  entry.artist = artist;
  return entry;
}

// Column 0 holds the file name, which the tests compare against.
QString Name(const CFileListModel& model, int row) {
  return model.index(row, 0).data().toString();
}

}  // namespace

class FileListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void ChangesKeepTheModelConsistentAndFollowTheRows() {
    CFileList list;
    // Empty sort keys keep rows in append order, so the list starts as c, a, b.
    list.SetSortKeys(CSortKeys(std::vector<SortKey>{}));
    CFileListModel model(list);
    // The tester checks every signal the model emits against its row counts after each change
    // below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    list.Append({Entry("c.mp3", "B"), Entry("a.mp3", "A")});
    list.Append({Entry("b.mp3", "B")});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(Name(model, 0), QStringLiteral("c.mp3"));

    // A view's selection held as a persistent index follows its row through a sort.
    QPersistentModelIndex c(model.index(0, 0));
    // Sorting by name gives a, b, c. The persistent index moving from row 0 to row 2 shows the
    // model reports a layout change that updates persistent indexes rather than a reset, which
    // would invalidate them.
    list.ClickColumn(ListColumn::kName);
    QCOMPARE(Name(model, 0), QStringLiteral("a.mp3"));
    QCOMPARE(c.row(), 2);
    QCOMPARE(c.data().toString(), QStringLiteral("c.mp3"));

    // MoveToTop({2}) makes the order c, a, b. MoveDown({0}) then makes it a, c, b, leaving c at
    // row 1.
    list.MoveToTop({2});
    QCOMPARE(c.row(), 0);
    list.MoveDown({0});
    QCOMPARE(c.row(), 1);
    QCOMPARE(Name(model, 1), QStringLiteral("c.mp3"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A rename emits exactly one dataChanged, not a reset. The order becomes z, c, b.
    list.RenameFile("/music/a.mp3", "z.mp3");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(Name(model, 0), QStringLiteral("z.mp3"));

    // Removing rows 0 and 2 drops z and b, leaving c alone at row 0. RemoveAll then invalidates
    // the persistent index.
    list.RemoveRows({0, 2});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(c.row(), 0);
    list.RemoveAll();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!c.isValid());
  }

  void GroupedRowsAreTheGroupingsGroups() {
    CFileList list;
    list.SetSortKeys(CSortKeys(std::vector<SortKey>{}));
    CFileListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.Append({Entry("1.mp3", "B"), Entry("2.mp3", "A"), Entry("3.mp3", "B")});
    const int artist = static_cast<int>(ListColumn::kArtist);
    // The source rebuilds the groups from the current entries on every call, so check compares the
    // model with a fresh BuildGroups after each change.
    const auto source = [&] { return BuildGroups(list.Entries(), artist); };
    model.SetGroupSource(source);

    // The header text only has to start with the group header, because a count may follow it, as
    // in "(no tag) (2)". Each child is checked in both directions of the row mapping.
    const auto check = [&] {
      const std::vector<ListGroup> groups = source();
      QCOMPARE(model.rowCount(), static_cast<int>(groups.size()));
      for (std::size_t g = 0; g < groups.size(); ++g) {
        const QModelIndex header = model.index(static_cast<int>(g), 0);
        QVERIFY(model.IsGroupHeader(header));
        QVERIFY(header.data().toString().startsWith(QString::fromStdString(groups[g].header)));
        QCOMPARE(model.rowCount(header), static_cast<int>(groups[g].rows.size()));
        for (std::size_t i = 0; i < groups[g].rows.size(); ++i) {
          const QModelIndex child = model.index(static_cast<int>(i), 0, header);
          QCOMPARE(model.ListRow(child), std::optional<std::size_t>(groups[g].rows[i]));
          QCOMPARE(model.IndexOfListRow(groups[g].rows[i]), child);
        }
      }
    };
    check();
    // Artists A and B give two groups.
    QCOMPARE(model.rowCount(), 2);  // "A", "B"
    list.Append({Entry("4.mp3", "C")});
    check();
    list.ClickColumn(ListColumn::kName);
    check();
    list.RemoveRows({1});
    check();
    list.MoveToTop({1});
    check();
    list.RenameFile("/music/3.mp3", "x.mp3");
    check();
    // Files without the artist tag form a group whose header still says what it holds.
    list.Append({Entry("5.mp3", ""), Entry("6.mp3", "")});
    check();
    QStringList headers;
    for (int g = 0; g < model.rowCount(); ++g)
      headers << model.index(g, 0).data().toString();
    QVERIFY2(headers.contains(QStringLiteral("(no tag) (2)")), qPrintable(headers.join('|')));
    model.ClearGroupSource();
    // Without a group source the model is flat again, with one row per entry.
    QCOMPARE(model.rowCount(), static_cast<int>(list.size()));
  }

  void DragOffersTheFilesAndDropsHandPathsOn() {
    CFileList list;
    CFileListModel model(list);
    list.Append({Entry("a.mp3", ""), Entry("b.mp3", "")});
    // Columns 0 and 3 of the same row give one URL, so each file is offered once however many of
    // its cells are selected.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(1, 0), model.index(1, 3)}));
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile("/music/b.mp3")});

    QSignalSpy dropped(&model, &CFileListModel::PathsDropped);
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile("/tmp/x.mp3"), QUrl("https://example.org/y.mp3")});
    // Row and column -1 mean a drop on the empty area. Only the local-file URL reaches
    // PathsDropped, and the https URL is left out.
    model.dropMimeData(&drop, Qt::CopyAction, -1, -1, {});
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(dropped[0][0].toStringList(), QStringList{"/tmp/x.mp3"});
    QCOMPARE(model.rowCount(), 2);  // the rows come from the loader, not from the drop
  }
};

}  // namespace sundrel::gui

QTEST_MAIN(sundrel::gui::FileListModelTest)
#include "file_list_model_test.moc"
