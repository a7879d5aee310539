/*
 * Presents a CLogModel's task roots as a two-level tree: top items are tasks and their children
 * are log lines. Per root it counts how many lines views have been told of in shownLines_, and row
 * counts come from that count, so a line appended to the log appears only once LineAdded announces
 * it. The internal id of an index names its parent, so parent() needs no pointers.
 */
#include "gui/progress/log_tree_model.h"

#include "gui/progress/state_icons.h"

namespace sundrel::gui {

namespace {

// Internal ids: 0 for a root, row + 1 of the parent root for a line.
constexpr quintptr kRootId = 0;

}  // namespace

void CLogTreeModel::SetLog(const CLogModel* log) {
  beginResetModel();
  log_ = log;
  // The counts are taken inside the reset, so every line already in the log is shown at once.
  shownLines_.clear();
  if (log_ != nullptr) {
    for (const LogTaskRoot& root : log_->roots())
      shownLines_.push_back(root.lines.size());
  }
  endResetModel();
}

void CLogTreeModel::LineAdded(std::size_t row, std::size_t lineIndex) {
  if (log_ == nullptr || row >= shownLines_.size() || row >= log_->roots().size())
    return;
  const std::size_t total = log_->roots()[row].lines.size();
  // An index past the log or a root already fully announced does nothing; otherwise one call
  // announces every line since the last, e.g. shown 3 and total 6 inserts rows 3 to 5.
  if (lineIndex >= total || shownLines_[row] >= total)
    return;
  const QModelIndex root = RootIndex(row);
  beginInsertRows(root, static_cast<int>(shownLines_[row]), static_cast<int>(total - 1));
  shownLines_[row] = total;
  endInsertRows();
  // The root's icon is repainted because its level may have changed with the new lines.
  emit dataChanged(root, root, {Qt::DecorationRole});
}

QModelIndex CLogTreeModel::RootIndex(std::size_t row) const {
  return index(static_cast<int>(row), 0);
}

QModelIndex CLogTreeModel::LineIndex(std::size_t row, std::size_t lineIndex) const {
  return index(static_cast<int>(lineIndex), 0, RootIndex(row));
}

QModelIndex CLogTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent))
    return {};
  if (!parent.isValid())
    return createIndex(row, column, kRootId);
  // A line's id is its root's row + 1, never 0, so it cannot be taken for a root.
  return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex CLogTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kRootId)
    return {};
  // Recovers the root row from the id: a line with id 4 belongs to root row 3.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kRootId);
}

int CLogTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid())
    return static_cast<int>(shownLines_.size());
  // Lines have no children, and only column 0 of a root has any.
  if (parent.internalId() != kRootId || parent.column() != 0)
    return 0;
  const auto row = static_cast<std::size_t>(parent.row());
  return row < shownLines_.size() ? static_cast<int>(shownLines_[row]) : 0;
}

int CLogTreeModel::columnCount(const QModelIndex& /*parent*/) const {
  return 1;
}

QVariant CLogTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || log_ == nullptr)
    return {};
  const auto& roots = log_->roots();
  if (index.internalId() == kRootId) {
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= roots.size())
      return {};
    if (role == Qt::DisplayRole)
      return QString::fromStdString(roots[row].title);
    if (role == Qt::DecorationRole)
      return LogLevelIcon(roots[row].level);
    return {};
  }
  // The line itself is looked up in the log and bounded by the log's own size, not by the
  // announced count.
  const auto row = static_cast<std::size_t>(index.internalId() - 1);
  const auto line = static_cast<std::size_t>(index.row());
  if (row >= roots.size() || line >= roots[row].lines.size())
    return {};
  const LogLineItem& item = roots[row].lines[line];
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(item.text);
  if (role == Qt::DecorationRole)
    return LogLevelIcon(item.level);
  return {};
}

}  // namespace sundrel::gui
