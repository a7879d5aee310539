/*
 * Presents a CFileList as a QAbstractItemModel in one of two shapes. Ungrouped, it is a flat table
 * whose rows are the list's rows, and each observer notification becomes the matching begin/end
 * call. Grouped, the top level holds one header row per ListGroup, and the children hold the list
 * rows the group names. The internal id tells the two levels apart, and every notification becomes
 * a model reset that fetches the groups again from the source. ListRow and IndexOfListRow
 * translate between view indexes and list rows for rename, drag and callers.
 */
#include "gui/filelist/file_list_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QMimeData>
#include <QUrl>

#include "app/jobs/list_columns.h"

namespace sundrel::gui {

namespace {

// Internal ids: 0 for a top-level row, group number + 1 for a row inside a group.
constexpr quintptr kTopLevel = 0;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The model registers as the list's observer here and unregisters in the destructor, so the list
// never notifies a destroyed model.
CFileListModel::CFileListModel(CFileList& list, QObject* parent)
    : QAbstractItemModel(parent), list_(list) {
  list_.SetObserver(this);
}

CFileListModel::~CFileListModel() {
  list_.SetObserver(nullptr);
}

void CFileListModel::SetGroupSource(std::function<std::vector<ListGroup>()> groups) {
  // The groups are fetched inside the reset, so views never see old groups under a new shape. An
  // empty function leaves groups_ empty and makes grouped() false.
  beginResetModel();
  groupSource_ = std::move(groups);
  groups_ = groupSource_ ? groupSource_() : std::vector<ListGroup>{};
  endResetModel();
}

void CFileListModel::ClearGroupSource() {
  SetGroupSource({});
}

std::optional<std::size_t> CFileListModel::ListRow(const QModelIndex& index) const {
  // An index from another model is refused, because its row and internal id mean nothing here.
  if (!index.isValid() || index.model() != this)
    return std::nullopt;
  if (!grouped())
    return static_cast<std::size_t>(index.row());
  if (index.internalId() == kTopLevel)
    return std::nullopt;
  // A child's internal id is its group number plus one. An index with id 3 and row 4 therefore
  // stands for groups_[2].rows[4].
  const std::size_t group = index.internalId() - 1;
  // An index made before the groups were rebuilt may point past them, and then it yields nothing.
  if (group >= groups_.size() ||
      static_cast<std::size_t>(index.row()) >= groups_[group].rows.size())
    return std::nullopt;
  return groups_[group].rows[static_cast<std::size_t>(index.row())];
}

QModelIndex CFileListModel::IndexOfListRow(std::size_t row, int column) const {
  if (row >= list_.size())
    return {};
  if (!grouped())
    return createIndex(static_cast<int>(row), column, kTopLevel);
  // When grouped, this is a linear search through every group's rows. A row that no group holds
  // gives an invalid index.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const std::vector<std::size_t>& rows = groups_[g].rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == row)
        return createIndex(static_cast<int>(i), column, static_cast<quintptr>(g + 1));
    }
  }
  return {};
}

bool CFileListModel::IsGroupHeader(const QModelIndex& index) const {
  return grouped() && index.isValid() && index.internalId() == kTopLevel;
}

QModelIndex CFileListModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent))
    return {};
  if (!parent.isValid())
    return createIndex(row, column, kTopLevel);
  // A child takes its parent header's row plus one as its id. hasIndex has already checked row and
  // column against rowCount.
  return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex CFileListModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kTopLevel)
    return {};
  // The parent of any row in group g is header row g in column 0, recovered from the id.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kTopLevel);
}

int CFileListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid())
    return static_cast<int>(grouped() ? groups_.size() : list_.size());
  // Only column 0 of a header has children, matching parent(), which always answers with column 0.
  // Ungrouped rows never have children.
  if (!grouped() || parent.internalId() != kTopLevel || parent.column() != 0)
    return 0;
  const auto group = static_cast<std::size_t>(parent.row());
  return group < groups_.size() ? static_cast<int>(groups_[group].rows.size()) : 0;
}

int CFileListModel::columnCount(const QModelIndex&) const {
  return kListColumnCount;
}

QVariant CFileListModel::GroupData(int group, int column, int role) const {
  if (column != 0 || group < 0 || static_cast<std::size_t>(group) >= groups_.size())
    return {};
  const ListGroup& g = groups_[static_cast<std::size_t>(group)];
  if (role == Qt::DisplayRole) {
    // Files without the tag the list is grouped by share a group that still needs a name.
    const QString header = g.header.empty() ? QStringLiteral("(no tag)") : Text(g.header);
    // A header named "rock" with 12 rows reads "rock (12)".
    return QStringLiteral("%1 (%2)").arg(header).arg(g.rows.size());
  }
  if (role == Qt::FontRole) {
    QFont font;
    font.setBold(true);
    return font;
  }
  // Rows are all as tall as the first one (uniform heights keep 100,000 rows quick); a
  // header with the files' icon size keeps the files' icons from overlapping.
  if (role == Qt::DecorationRole) {
    // The icon is built once and shared by every header, so the theme is looked up only on first
    // use.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("folder-music"),
                                               QIcon::fromTheme(QStringLiteral("folder")));
    return icon;
  }
  return {};
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid())
    return {};
  if (IsGroupHeader(index))
    return GroupData(index.row(), index.column(), role);
  const std::optional<std::size_t> row = ListRow(index);
  if (!row || *row >= list_.size())
    return {};
  // Entries are read by list row, never by view row, so grouped and ungrouped views show the same
  // entry.
  const CListEntry& entry = list_.rows()[*row];
  const auto column = static_cast<ListColumn>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return Text(ColumnText(entry, column));
    case Qt::EditRole:
      return column == ListColumn::kName ? Text(entry.name) : QVariant();
    case Qt::ToolTipRole:
      if (column == ListColumn::kType && entry.unreadable && !entry.unreadableReason.empty())
        return Text(entry.unreadableReason);  // "Unknown" says too little on its own
      return column == ListColumn::kName ? Text(entry.FullPath()) : QVariant();
    case Qt::TextAlignmentRole:
      // The alignment comes from the column table, the same one headerData uses, so cells line up
      // with their header.
      return QVariant::fromValue(
          (ListColumns()[static_cast<std::size_t>(index.column())].align == ColumnAlign::kRight
               ? Qt::AlignRight
               : Qt::AlignLeft) |
          Qt::AlignVCenter);
    case Qt::ForegroundRole:
      if (column == ListColumn::kType && entry.unreadable)
        return QBrush(QColor(Qt::red));
      return {};
    case Qt::DecorationRole:
      if (column == ListColumn::kName) {
        static const QIcon icon = QIcon::fromTheme(QStringLiteral("audio-x-generic"));
        return icon;
      }
      return {};
    default:
      return {};
  }
}

bool CFileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the name column is editable, as flags says. A header has no list row, so renaming one
  // fails below.
  if (role != Qt::EditRole || index.column() != static_cast<int>(ListColumn::kName))
    return false;
  const std::optional<std::size_t> row = ListRow(index);
  // Without a renameFile handler, every rename fails and the old name stays.
  if (!row || !renameFile)
    return false;
  // A successful rename reaches the view through the list's own change notification.
  return renameFile(*row, value.toString().toStdString());
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount)
    return {};
  const ListColumnInfo& info = ListColumns()[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole)
    return QString::fromUtf8(info.header);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(
        (info.align == ColumnAlign::kRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty area, so drops below or between rows are accepted.
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  if (IsGroupHeader(index))
    return Qt::ItemIsEnabled;
  Qt::ItemFlags flags =
      Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
  if (index.column() == static_cast<int>(ListColumn::kName))
    flags |= Qt::ItemIsEditable;
  return flags;
}

QStringList CFileListModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list")};
}

QMimeData* CFileListModel::mimeData(const QModelIndexList& indexes) const {
  QList<QUrl> urls;
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : indexes) {
    // ListRow gives nothing for header indexes, so they add no path to the drag.
    if (const std::optional<std::size_t> row = ListRow(index))
      rows.push_back(*row);
  }
  for (std::size_t row : NormalizedRows(rows, list_.size()))
    urls.push_back(QUrl::fromLocalFile(Text(list_.rows()[row].FullPath())));
  // The drag takes ownership of the returned object.
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

Qt::DropActions CFileListModel::supportedDropActions() const {
  return Qt::CopyAction;
}

Qt::DropActions CFileListModel::supportedDragActions() const {
  return Qt::CopyAction;
}

bool CFileListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                     const QModelIndex&) const {
  // Any URL list is accepted at this point; non-local URLs are only weeded out in dropMimeData.
  return data && data->hasUrls();
}

bool CFileListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                  const QModelIndex&) {
  if (!data || !data->hasUrls())
    return false;
  QStringList paths;
  // Only local files and folders can be loaded. A drop holding nothing else fails.
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile());
  }
  if (paths.isEmpty())
    return false;
  emit PathsDropped(paths);
  // The rows arrive later, through the loader; nothing is inserted here.
  return false;
}

// ---- the list's notifications ----

void CFileListModel::BeginGroupedChange() {
  // The depth is counted, so a begin inside another begin raises it from 1 to 2. Only the end that
  // brings it back to 0 fetches the groups and ends the single reset.
  if (groupedChangeDepth_++ == 0)
    beginResetModel();
}

void CFileListModel::EndGroupedChange() {
  if (--groupedChangeDepth_ == 0) {
    // The groups are fetched after the list has changed, so their rows use the new numbering.
    groups_ = groupSource_();
    endResetModel();
  }
}

void CFileListModel::BeginInsertRows(std::size_t first, std::size_t count) {
  if (grouped())
    return BeginGroupedChange();
  // Qt takes the first and last rows inclusively: inserting 3 rows at 5 passes 5 and 7.
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void CFileListModel::EndInsertRows() {
  if (grouped())
    return EndGroupedChange();
  endInsertRows();
}

void CFileListModel::BeginRemoveRows(std::size_t first, std::size_t count) {
  if (grouped())
    return BeginGroupedChange();
  beginRemoveRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
}

void CFileListModel::EndRemoveRows() {
  if (grouped())
    return EndGroupedChange();
  endRemoveRows();
}

void CFileListModel::BeginMoveRow(std::size_t from, std::size_t to) {
  if (grouped())
    return BeginGroupedChange();
  // Qt counts the destination in the numbering before the move.
  const int destination = static_cast<int>(to > from ? to + 1 : to);
  beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, destination);
}

void CFileListModel::EndMoveRow() {
  if (grouped())
    return EndGroupedChange();
  endMoveRows();
}

void CFileListModel::RowsChanged(std::size_t first, std::size_t count) {
  if (grouped()) {
    // When grouped, a changed value may put a row in another group, so even a plain change
    // rebuilds the groups through a reset.
    BeginGroupedChange();
    EndGroupedChange();
    return;
  }
  // The range spans every column of the changed rows; the indexes are top-level ones, as the list
  // is ungrouped.
  emit dataChanged(index(static_cast<int>(first), 0),
                   index(static_cast<int>(first + count - 1), kListColumnCount - 1));
}

void CFileListModel::BeginReorder() {
  if (grouped())
    return BeginGroupedChange();
  // Views keep persistent indexes through the layout change, and EndReorder moves each of them.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CFileListModel::EndReorder(const std::vector<std::size_t>& newRowOfOld) {
  if (grouped())
    return EndGroupedChange();
  // Each persistent index follows its row: with newRowOfOld {2, 0, 1}, an index on row 0 moves to
  // row 2. A row past the map becomes an invalid index.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    const auto old = static_cast<std::size_t>(index.row());
    after.push_back(old < newRowOfOld.size()
                        ? createIndex(static_cast<int>(newRowOfOld[old]), index.column(), kTopLevel)
                        : QModelIndex());
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CFileListModel::BeginReset() {
  if (grouped())
    return BeginGroupedChange();
  beginResetModel();
}

void CFileListModel::EndReset() {
  if (grouped())
    return EndGroupedChange();
  endResetModel();
}

}  // namespace sundrel::gui
