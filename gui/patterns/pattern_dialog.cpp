/*
 * Runs the output pattern editor: a line edit, a grid of token buttons that insert their token
 * text at the cursor, and a two-column preview rebuilt by PatternPreviewRows on every text change.
 * OK passes the text through AcceptPatternText, which may refuse through the prompts port and keep
 * the dialog open; an accepted text is kept for AcceptedPattern. Every close goes through done,
 * which saves the geometry and the first two preview column widths to the optional QSettings; the
 * constructor restores them after building the view.
 */
#include "gui/patterns/pattern_dialog.h"

#include <QByteArray>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/jobs/pattern_editor.h"
#include "gui/patterns/preview_model.h"
#include "gui/screen/screen_fit.h"

namespace sundrel::gui {

namespace {

// Buttons fill the grid five to a row: button index 7 lands at row 1, column 2.
constexpr int kTokenColumns = 5;
const char* const kPlacementKey = "Position/{95510ABA-B500-4CF8-A224-D6EA7BC346DC}";
const char* const kColumnsKey = "PreviewList/Column";

// One little-endian 32-bit width per preview column.
QByteArray PackWidths(const std::vector<int>& widths) {
  QByteArray bytes;
  for (int width : widths) {
    const auto value = static_cast<quint32>(width);
    // Lowest byte first: a width of 320 (0x140) becomes the bytes 0x40, 0x01, 0x00, 0x00.
    for (int shift = 0; shift < 32; shift += 8)
      bytes.append(static_cast<char>((value >> shift) & 0xFF));
  }
  return bytes;
}

// Reverse of PackWidths; only whole 4-byte groups are read, so a trailing partial group is ignored
// and an empty or missing value yields no widths.
std::vector<int> UnpackWidths(const QByteArray& bytes) {
  std::vector<int> widths;
  for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
      value |= static_cast<quint32>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    widths.push_back(static_cast<int>(value));
  }
  return widths;
}

}  // namespace

CPattern::CPattern(const CSettings& settings, std::vector<CListEntry> rows, IPromptsPort& prompts,
                   QSettings* layout, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      rows_(std::move(rows)),
      prompts_(prompts),
      layout_(layout) {
  setWindowTitle("Output Pattern");
  setSizeGripEnabled(true);

  edit_ = new QLineEdit(this);
  edit_->setClearButtonEnabled(true);

  auto* tokens = new QGridLayout;
  tokens->setHorizontalSpacing(4);
  tokens->setVerticalSpacing(4);
  int index = 0;
  for (const PatternTokenButton& token : PatternTokenButtons()) {
    auto* button = new QPushButton(QString::fromUtf8(token.label), this);
    button->setToolTip(QString::fromUtf8(token.tooltip));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);  // the cursor stays in the edit box
    const QString text = QString::fromUtf8(token.token);
    // The token text is captured by value, so each button inserts its own token regardless of the
    // loop.
    connect(button, &QPushButton::clicked, this, [this, text] {
      edit_->insert(text);
      edit_->setFocus();
    });
    tokens->addWidget(button, index / kTokenColumns, index % kTokenColumns);
    tokenButtons_.push_back(button);
    ++index;
  }

  preview_ = new CPatternPreviewModel(this);
  previewView_ = new QTreeView(this);
  previewView_->setModel(preview_);
  previewView_->setRootIsDecorated(false);
  previewView_->setUniformRowHeights(true);
  previewView_->setSelectionMode(QAbstractItemView::NoSelection);
  previewView_->header()->setStretchLastSection(true);
  // Default width of the Source column; a remembered width from RestoreLayout replaces it.
  previewView_->setColumnWidth(0, 320);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &CPattern::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CPattern::reject);

  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel("Output Pattern:", this));
  column->addWidget(edit_);
  column->addLayout(tokens);
  column->addWidget(new QLabel("Preview:", this));
  column->addWidget(previewView_, 1);
  column->addWidget(buttons);
  resize(900, 460);

  // Every edit, including SetPattern's setText, refreshes the preview.
  connect(edit_, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
  // Called once directly so the preview is filled before any text change happens.
  UpdatePreview();
  // Runs after resize(900, 460), so a remembered geometry wins over the default size.
  RestoreLayout();
  KeepOnScreen(*this);
}

void CPattern::SetPattern(const std::string& pattern) {
  edit_->setText(QString::fromStdString(pattern));
}

void CPattern::UpdatePreview() {
  preview_->SetRows(PatternPreviewRows(edit_->text().toStdString(), rows_, settings_));
}

void CPattern::accept() {
  std::optional<std::string> text = AcceptPatternText(edit_->text().toStdString(), prompts_);
  if (!text)
    return;  // refused with its message; the dialog stays open
  // Kept only on acceptance; after Cancel AcceptedPattern stays as it was.
  accepted_ = std::move(*text);
  QDialog::accept();
}

void CPattern::done(int result) {
  // done is reached on OK, Cancel and closing alike, so the layout is saved whichever way the
  // dialog ends; a refused OK never gets here.
  SaveLayout();
  QDialog::done(result);
}

void CPattern::RestoreLayout() {
  if (!layout_)
    return;
  const QByteArray geometry = layout_->value(kPlacementKey).toByteArray();
  if (!geometry.isEmpty())
    restoreGeometry(geometry);
  const std::vector<int> widths = UnpackWidths(layout_->value(kColumnsKey).toByteArray());
  // Only the first two widths are applied, one per preview column; values outside 1 to 9999 are
  // skipped, e.g. a stored 0 or a negative width read back as a huge unsigned value.
  for (std::size_t i = 0; i < widths.size() && i < 2; ++i) {
    if (widths[i] > 0 && widths[i] < 10000)
      previewView_->setColumnWidth(static_cast<int>(i), widths[i]);
  }
}

void CPattern::SaveLayout() {
  if (!layout_)
    return;
  layout_->setValue(kPlacementKey, saveGeometry());
  // Both widths go into one packed value under a single key.
  layout_->setValue(kColumnsKey,
                    PackWidths({previewView_->columnWidth(0), previewView_->columnWidth(1)}));
}

}  // namespace sundrel::gui
