/*
 * Builds the section editor dialog around a section model: a preview player, a waveform overview
 * with a level strip, start and end position editors, an info line and the list of sections. Every
 * edit goes through the model, and Refresh then pushes the positions back into the sliders, sample
 * fields, info line and waveform. While Refresh works, updating_ is set so that the widgets'
 * change signals do not come back as new moves. The player and the waveform analysis report
 * through queued invocations that run on the dialog's thread, and a 200 ms timer keeps the player
 * buttons' enabled states in step. done stops both workers and stores the device and the placement
 * once.
 */
#include "gui/section/section_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/jobs/task_settings_of.h"
#include "app/section/section_texts.h"
#include "gui/section/level_strip.h"
#include "gui/screen/screen_fit.h"
#include "gui/section/waveform_view.h"

namespace sundrel {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Space-filled texts shown in the elapsed and remaining labels while nothing plays; PlaybackEnded
// puts them back.
constexpr const char* kElapsedBlank = "          ";
constexpr const char* kRemainingBlank = "           ";

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& colour) {
  // Converts an sRGB channel to linear light: a linear segment near black, and a 2.4 power curve
  // above it.
  auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter luminance over the darker one, each offset by 0.05. The ratio runs from 1 for
  // equal colours to 21 for black on white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What body text needs to be read easily.
constexpr double kReadableContrast = 4.5;

}  // namespace

// Hands the player's reports to the dialog's thread.
class SectionDialog::PlayerEvents : public IPlayerEvents {
 public:
  explicit PlayerEvents(SectionDialog* dialog) : dialog_(dialog) {}
  // Called from the player. The lambda runs later on the dialog's thread, and because the dialog
  // is the context object, Qt drops the call if the dialog has been destroyed first.
  void PlayPosition(std::int64_t tenths) override {
    QMetaObject::invokeMethod(
        dialog_, [d = dialog_, tenths] { d->ShowPlayPosition(tenths); }, Qt::QueuedConnection);
  }
  void PlaybackEnded() override {
    QMetaObject::invokeMethod(
        dialog_, [d = dialog_] { d->PlaybackEnded(); }, Qt::QueuedConnection);
  }
  // The text is captured by value, since the referenced string need not outlive the queued call.
  void PlayerMessage(const std::string& text) override {
    QMetaObject::invokeMethod(
        dialog_,
        [d = dialog_, text] { d->context_.prompts.ShowMessage(text, MessageIcon::kError); },
        Qt::QueuedConnection);
  }

 private:
  SectionDialog* dialog_;
};

SectionDialog::SectionDialog(const SectionEditorRequest& request, SectionDialogContext context,
                             QWidget* parent)
    : QDialog(parent), model_(request), context_(context) {
  setWindowTitle(Q(model_.Caption()));
  setSizeGripEnabled(true);

  // The player is built only for mono or stereo at a positive rate with a playback device
  // available. Otherwise player_ stays null, and the code below tests it before any use.
  const bool formatOk = request.sampleRate > 0 && (request.channels == 1 || request.channels == 2);
  if (context_.devices && context_.devices->PlaybackAvailable() && formatOk) {
    // playerEvents_ must exist first, since the player is handed a reference to it.
    playerEvents_ = std::make_unique<PlayerEvents>(this);
    PreviewSource source;
    source.path = request.path;
    source.sampleRate = request.sampleRate;
    source.channels = request.channels;
    source.lengthSamples = request.perChannelSamples;
    source.isCueTrack = request.isCueTrack;
    source.trackStartSample = request.trackStartSample;
    player_ = std::make_unique<CPreviewPlayer>(source, *playerEvents_);
  }

  // Everything above the buttons scrolls where the screen is too small for it (a large
  // scale factor on a laptop); the buttons that end the dialog stay in view.
  auto* outer = new QVBoxLayout(this);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("sectionScroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll_);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildPlayer());

  waveform_ = new WaveformView(this);
  waveform_->setObjectName("waveform");
  levelStrip_ = new LevelStrip(this);
  levelStrip_->setObjectName("levelStrip");
  auto* overview = new QHBoxLayout;
  overview->setSpacing(2);
  overview->addWidget(waveform_, 1);
  overview->addWidget(levelStrip_);
  layout->addLayout(overview, 1);
  levelLabel_ = new QLabel(this);
  levelLabel_->setObjectName("levelLabel");
  // The label's base text. Under an automatic threshold the level is not known until the analysis
  // ends, so PullWaveform replaces this text then.
  thresholdText_ = context_.settings.autoThreshold
                       ? tr("Quiet below the threshold chosen from the levels for %1 s")
                             .arg(context_.settings.silenceSeconds, 0, 'g', 4)
                       : tr("Quiet below %1 dB for %2 s")
                             .arg(context_.settings.thresholdDb, 0, 'f', 1)
                             .arg(context_.settings.silenceSeconds, 0, 'g', 4);
  levelLabel_->setText(thresholdText_);
  // The waveform's level text is appended to the threshold text; an empty one brings back the bare
  // threshold text.
  connect(waveform_, &WaveformView::levelText, this, [this](const QString& text) {
    levelLabel_->setText(text.isEmpty() ? thresholdText_ : thresholdText_ + "     " + text);
  });
  connect(waveform_, &WaveformView::markerMoved, this,
          [this](SectionMarker marker, quint64 sample) { MoveMarker(marker, sample); });
  layout->addWidget(levelLabel_);

  // A plain box layout, so that ReflowEditors can switch its direction later.
  editors_ = new QBoxLayout(QBoxLayout::LeftToRight);
  editors_->addWidget(BuildPositionEditor(SectionMarker::kStart));
  editors_->addWidget(BuildPositionEditor(SectionMarker::kEnd));
  layout->addLayout(editors_);

  infoLine_ = new QLabel(this);
  infoLine_->setObjectName("infoLine");
  infoLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Colours the line now, and again through changeEvent whenever the palette changes.
  ColourInfoLine();
  layout->addWidget(infoLine_);

  list_ = new QTreeWidget(this);
  list_->setObjectName("sectionList");
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setAlternatingRowColors(true);
  list_->header()->setSectionsMovable(true);
  QStringList titles;
  for (const char* title : kSectionColumnTitles)
    titles << title;
  list_->setHeaderLabels(titles);
  // The widths the columns were laid out for, widened where this desktop's font needs it.
  const QFontMetrics metrics = list_->fontMetrics();
  // Each column gets at least its laid-out width, or the width of its sample text plus 16 pixels
  // where the font is wider. The first three columns hold times, the other three sample counts.
  const int timeWidth = std::max(86, metrics.horizontalAdvance("00:00:00.000") + 16);
  const int sampleWidth = std::max(126, metrics.horizontalAdvance("0000000000000") + 16);
  // The last column keeps its own width instead of taking up the spare space.
  list_->header()->setStretchLastSection(false);
  for (int c = 0; c < 6; ++c) {
    list_->setColumnWidth(c, c < 3 ? timeWidth : sampleWidth);
    list_->headerItem()->setTextAlignment(c, c < 3 ? Qt::AlignLeft : Qt::AlignRight);
  }
  layout->addWidget(list_, 1);
  scroll_->setWidget(content);
  outer->addWidget(scroll_, 1);
  // The two position editors stand side by side where the width allows, else one above the
  // other.
  scroll_->viewport()->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  // The buttons are not auto-default, so no button becomes the default. Enter in a sample field
  // then only ends the edit and does not close the dialog through OK.
  auto addButton = [this, buttons](const char* text, const char* name, auto slot) {
    auto* button = new QPushButton(tr(text), this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, slot);
    buttons->addWidget(button);
    return button;
  };
  addButton("Add to List", "addToList", [this] { AddToList(); });
  addButton("Delete Selected", "deleteSelected", [this] { DeleteSelected(); });
  addButton("Delete All", "deleteAll", [this] { DeleteAll(); });
  buttons->addStretch(1);
  // OK goes through Accept, where the model may refuse; Cancel closes at once.
  addButton("OK", "ok", [this] { Accept(); });
  addButton("Cancel", "cancel", [this] { reject(); });
  outer->addLayout(buttons);

  // Refresh needs the sliders, sample fields, info line and waveform made above, and
  // RefreshPlayerControls needs the player's buttons.
  Refresh();
  RefreshPlayerControls();
  enableTimer_ = new QTimer(this);
  connect(enableTimer_, &QTimer::timeout, this, [this] { RefreshPlayerControls(); });
  // Besides the explicit refreshes after Play and PlaybackEnded, the enabled states follow
  // player_->Playing() every 200 ms.
  enableTimer_->start(200);

  WaveformRequest waveform;
  waveform.path = request.path;
  waveform.sampleRate = request.sampleRate;
  waveform.channels = request.channels;
  waveform.lengthSamples = request.perChannelSamples;
  waveform.isCueTrack = request.isCueTrack;
  waveform.trackStartSample = request.trackStartSample;
  waveform.settings = TaskSettingsOf(context_.settings);
  // The callback only queues PullWaveform onto the dialog's thread, so the results are always
  // taken there.
  analysis_ = std::make_unique<CWaveformAnalysis>(waveform, [this] {
    QMetaObject::invokeMethod(
        this, [this] { PullWaveform(); }, Qt::QueuedConnection);
  });
  // The view's length and bucket size are set before Start, so the first merged buckets land in a
  // view that is already sized.
  waveform_->SetLength(request.perChannelSamples, analysis_->SamplesPerBucket());
  analysis_->Start();

  // The size the dialog was laid out for, where the screen has room for it (the scroll
  // area alone would ask for much less).
  const QMargins margins = outer->contentsMargins();
  const QSize contentSize = content->sizeHint();
  // The height adds the spacing between the scroll area and the button row, and the row's own
  // height, to the content's height.
  resize(contentSize.width() + margins.left() + margins.right(),
         contentSize.height() + outer->spacing() + buttons->sizeHint().height() + margins.top() +
             margins.bottom());
  // A restored geometry overrides this size. KeepOnScreen then fits the dialog now and every time
  // it is shown.
  RestorePlacement();
  gui::KeepOnScreen(*this);
}

bool SectionDialog::eventFilter(QObject* watched, QEvent* event) {
  // The event is always passed on afterwards, so the viewport still handles its own resize.
  if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize)
    ReflowEditors(scroll_->viewport()->width());
  return QDialog::eventFilter(watched, event);
}

void SectionDialog::ReflowEditors(int width) {
  // The editors stand side by side only where the viewport is at least as wide as both editors'
  // minimum widths plus the spacing. Example: minimums of 300 and 320 with spacing 6 need 626
  // pixels, so at 625 they stack.
  int sideBySide = editors_->spacing();
  for (int i = 0; i < editors_->count(); ++i)
    sideBySide += editors_->itemAt(i)->widget()->minimumSizeHint().width();
  const auto direction = width >= sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  // The direction is set only when it changes, which avoids a relayout on every resize.
  if (editors_->direction() != direction)
    editors_->setDirection(direction);
}

void SectionDialog::ColourInfoLine() {
  // The line stands out in the palette's link colour where that reads well on the window's
  // background, as on light desktops; dark palettes often keep a dark link colour.
  const QPalette palette = this->palette();
  const QColor background = palette.color(QPalette::Window);
  QColor text = palette.color(QPalette::Link);
  // Example: a link colour with a contrast of 3 against the window background falls below 4.5, so
  // the ordinary window text colour is used instead.
  if (Contrast(text, background) < kReadableContrast)
    text = palette.color(QPalette::WindowText);
  // Only the line's own palette copy changes, so the other labels keep their colours.
  QPalette own = infoLine_->palette();
  own.setColor(QPalette::WindowText, text);
  infoLine_->setPalette(own);
}

void SectionDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The contrast choice depends on the palette, so a change to the dialog's palette or the
  // application's palette repeats it.
  if (infoLine_ &&
      (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
    ColourInfoLine();
}

SectionDialog::~SectionDialog() {
  // Also stops the workers when the dialog is destroyed without done having run; done already
  // stops them on a normal close.
  if (analysis_)
    analysis_->Stop();
  if (player_)
    player_->Stop();
}

QWidget* SectionDialog::BuildPlayer() {
  auto* box = new QGroupBox(tr("Audio Player"), this);
  auto* grid = new QGridLayout(box);
  playerSlider_ = new QSlider(Qt::Horizontal, box);
  playerSlider_->setObjectName("playerSlider");
  // The slider counts tenths of a second, capped at INT32_MAX for QSlider's int range. Without a
  // player its range is empty.
  playerSlider_->setRange(0, static_cast<int>(std::min<std::int64_t>(
                                 player_ ? player_->DurationTenths() : 0, INT32_MAX)));
  connect(playerSlider_, &QSlider::valueChanged, this, [this](int value) {
    playerSlider_->setToolTip(Q(TenthsText(value)));
    // updating_ is set while the code itself moves the slider, so only moves by the user seek.
    if (!updating_ && player_)
      player_->SeekTenths(value);
  });
  elapsed_ = new QLabel(kElapsedBlank, box);
  remaining_ = new QLabel(kRemainingBlank, box);
  elapsed_->setObjectName("elapsed");
  remaining_->setObjectName("remaining");
  grid->addWidget(elapsed_, 0, 0);
  grid->addWidget(playerSlider_, 0, 1, 1, 6);
  grid->addWidget(remaining_, 0, 7);

  auto* controls = new QHBoxLayout;
  auto button = [this, box, controls](const char* text, const char* name, auto slot) {
    auto* b = new QPushButton(tr(text), box);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, slot);
    controls->addWidget(b);
    return b;
  };
  // Play starts at sample 0, while the From Start and From End buttons start at the model's
  // current markers.
  play_ = button("Play", "play", [this] { Play(0); });
  pause_ = button("Pause", "pause", [this] { TogglePause(); });
  stop_ = button("Stop", "stop", [this] { StopPlayback(); });
  playFromStart_ = button("Play From Start", "playFromStart", [this] { Play(model_.Start()); });
  playFromEnd_ = button("Play From End", "playFromEnd", [this] { Play(model_.End()); });
  setStart_ =
      button("Set Current As Start", "setStart", [this] { SetCurrentAs(SectionMarker::kStart); });
  setEnd_ = button("Set Current As End", "setEnd", [this] { SetCurrentAs(SectionMarker::kEnd); });
  grid->addLayout(controls, 1, 0, 1, 8);

  deviceLabel_ = new QLabel(tr("Output Device:"), box);
  deviceCombo_ = new QComboBox(box);
  deviceCombo_->setObjectName("outputDevice");
  deviceCombo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  if (player_) {
    for (const OutputDevice& device : context_.devices->Devices())
      deviceCombo_->addItem(Q(device.name), device.deviceNumber);
    const int chosen = context_.devices->ChosenIndex(context_.settings.previewDevice);
    deviceCombo_->setCurrentIndex(chosen);
    // The setting is overwritten at once with the index that ChosenIndex returned.
    context_.settings.previewDevice = static_cast<std::int16_t>(chosen);
  }
  if (!player_) {
    // Say here why nothing plays; the program's start stays quiet about it.
    const QString why = context_.devices && !context_.devices->problem().empty()
                            ? Q(context_.devices->problem())
                        : !context_.devices || !context_.devices->PlaybackAvailable()
                            ? tr("No sound output device was found.")
                            : tr("The preview player cannot play this file.");
    const bool noDevice = !context_.devices || !context_.devices->PlaybackAvailable();
    deviceCombo_->addItem(noDevice ? tr("No output device is available")
                                   : tr("No preview for this file"));
    deviceCombo_->setEnabled(false);
    deviceCombo_->setToolTip(why);
  }
  connect(deviceCombo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    context_.settings.previewDevice = static_cast<std::int16_t>(index);
  });
  volumeLabel_ = new QLabel(tr("Volume:"), box);
  volume_ = new QSlider(Qt::Horizontal, box);
  volume_->setObjectName("volume");
  volume_->setRange(0, 100);
  // A stored volume above 100 is clamped to the slider's range.
  volume_->setValue(std::min<int>(context_.settings.previewVolume, 100));
  volume_->setToolTip(tr("Volume: %1").arg(volume_->value()));
  if (player_)
    player_->SetVolume(volume_->value());
  connect(volume_, &QSlider::valueChanged, this, [this](int value) {
    context_.settings.previewVolume = static_cast<std::uint16_t>(value);
    volume_->setToolTip(tr("Volume: %1").arg(value));
    if (player_)
      player_->SetVolume(value);
  });
  grid->addWidget(deviceLabel_, 2, 0);
  grid->addWidget(deviceCombo_, 2, 1, 1, 3);
  grid->addWidget(volumeLabel_, 2, 4);
  grid->addWidget(volume_, 2, 5, 1, 3);
  return box;
}

QWidget* SectionDialog::BuildPositionEditor(SectionMarker marker) {
  const bool start = marker == SectionMarker::kStart;
  const QString prefix = start ? "start" : "end";
  auto* box = new QGroupBox(start ? tr("Starting Position") : tr("End Position"), this);
  box->setObjectName(prefix + "Editor");
  auto* grid = new QGridLayout(box);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(2);

  auto* slider = new QSlider(Qt::Horizontal, box);
  slider->setObjectName(prefix + "Slider");
  // The slider moves in the model's scale steps; ToSample and ToSlider convert between those steps
  // and samples.
  slider->setRange(0, model_.Scale().Maximum());
  connect(slider, &QSlider::valueChanged, this, [this, marker](int value) {
    if (!updating_)
      MoveMarker(marker, model_.Scale().ToSample(value));
  });
  sliders_[start ? 0 : 1] = slider;
  grid->addWidget(slider, 0, 0, 1, 4);

  auto* edit = new QLineEdit(box);
  edit->setObjectName(prefix + "Sample");
  edit->setAlignment(Qt::AlignRight);
  edit->setToolTip(tr("Position in samples per channel"));
  // Text that does not parse as an unsigned number is dropped, and Refresh puts the model's
  // position back into the field.
  connect(edit, &QLineEdit::editingFinished, this, [this, marker, edit] {
    bool ok = false;
    const qulonglong value = edit->text().trimmed().toULongLong(&ok);
    if (ok)
      MoveMarker(marker, value);
    else
      Refresh();
  });
  sampleEdits_[start ? 0 : 1] = edit;
  grid->addWidget(edit, 0, 4);

  // Time steps on the first two rows, sample steps on the next two: "+" above "-".
  for (std::size_t i = 0; i < kSectionSteps.size(); ++i) {
    const SectionStep& step = kSectionSteps[i];
    // Steps 0 to 4 take rows 1 and 2, and later steps rows 3 and 4, each in column i mod 5.
    // Example: step 7 puts its "+" button at row 3, column 2 and its "-" button at row 4.
    const int row = i < 5 ? 1 : 3;
    const int column = static_cast<int>(i % 5);
    for (bool forward : {true, false}) {
      const char* label = forward ? step.plusLabel : step.minusLabel;
      auto* button = new QPushButton(label, box);
      button->setObjectName(prefix + " " + label);
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, [this, marker, &step, forward] {
        // Step changes only the model, so Refresh must follow it to update the widgets.
        model_.Step(marker, step, forward);
        Refresh();
      });
      grid->addWidget(button, forward ? row : row + 1, column);
    }
  }
  // Spare width goes to every column alike, not to the sample field's alone.
  for (int column = 0; column < 5; ++column)
    grid->setColumnStretch(column, 1);
  return box;
}

void SectionDialog::MoveMarker(SectionMarker marker, std::uint64_t sample) {
  // Refresh shows the position the model holds afterwards, whatever the model made of the value it
  // was given.
  model_.SetPosition(marker, sample);
  Refresh();
}

void SectionDialog::Refresh() {
  // updating_ keeps the setValue calls below from calling MoveMarker again through the sliders'
  // valueChanged handlers.
  updating_ = true;
  for (SectionMarker marker : {SectionMarker::kStart, SectionMarker::kEnd}) {
    const std::size_t i = marker == SectionMarker::kStart ? 0 : 1;
    const std::uint64_t position = model_.Position(marker);
    sliders_[i]->setValue(model_.Scale().ToSlider(position));
    sliders_[i]->setToolTip(Q(model_.PositionTip(position)));
    sampleEdits_[i]->setText(QString::number(position));
  }
  updating_ = false;
  infoLine_->setText(Q(model_.InfoText()));
  waveform_->SetMarkers(model_.Start(), model_.End());
}

void SectionDialog::RefreshList() {
  // The list is rebuilt from the model on every change, so the selection is lost. AddToList then
  // scrolls to the bottom.
  list_->clear();
  for (std::size_t row = 0; row < model_.Sections().size(); ++row) {
    const auto texts = model_.RowTexts(row);
    auto* item = new QTreeWidgetItem(list_);
    for (int c = 0; c < 6; ++c) {
      const QString text = Q(texts[static_cast<std::size_t>(c)]);
      item->setText(c, text);
      item->setTextAlignment(c, c < 3 ? Qt::AlignLeft : Qt::AlignRight);
      // As in the other lists, a cell tells its whole value where the column is too narrow
      // for it, and what the value is once the header has scrolled out of sight.
      item->setToolTip(c, tr("%1: %2").arg(tr(kSectionColumnTitles[c]), text));
    }
  }
  waveform_->SetSections(model_.Sections());
}

void SectionDialog::AddToList() {
  if (model_.AddToList(context_.prompts)) {
    RefreshList();
    list_->scrollToBottom();
  }
}

void SectionDialog::DeleteSelected() {
  std::vector<std::size_t> rows;
  // selectedRows gives one index per selected row, whatever the number of columns.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows())
    rows.push_back(static_cast<std::size_t>(index.row()));
  model_.DeleteRows(rows);
  RefreshList();
}

void SectionDialog::DeleteAll() {
  model_.DeleteAll();
  RefreshList();
}

void SectionDialog::Accept() {
  if (model_.Accept(context_.prompts))
    accept();
}

void SectionDialog::RefreshPlayerControls() {
  const bool available = player_ != nullptr;
  const bool playing = available && player_->Playing();
  volumeLabel_->setEnabled(available);
  volume_->setEnabled(available);
  for (QWidget* w : {static_cast<QWidget*>(playerSlider_), static_cast<QWidget*>(pause_),
                     static_cast<QWidget*>(stop_), static_cast<QWidget*>(setStart_),
                     static_cast<QWidget*>(setEnd_)})
    w->setEnabled(playing);
  for (QWidget* w : {static_cast<QWidget*>(deviceLabel_), static_cast<QWidget*>(deviceCombo_),
                     static_cast<QWidget*>(play_), static_cast<QWidget*>(playFromStart_),
                     static_cast<QWidget*>(playFromEnd_)})
    w->setEnabled(available && !playing);
}

void SectionDialog::Play(std::uint64_t fromSample) {
  // Ignored while already playing, or when the combo has no current entry.
  if (!player_ || player_->Playing() || deviceCombo_->currentIndex() < 0)
    return;
  pause_->setText(tr("Pause"));
  player_->Play(deviceCombo_->currentData().toInt(), fromSample);
  RefreshPlayerControls();
}

void SectionDialog::TogglePause() {
  if (!player_ || !player_->Playing())
    return;
  // A true result labels the button Resume. The position is then redrawn at once.
  pause_->setText(player_->TogglePause() ? tr("Resume") : tr("Pause"));
  ShowPlayPosition(player_->PlayPositionTenths());
}

void SectionDialog::StopPlayback() {
  if (!player_ || !player_->Playing())
    return;
  player_->Stop();
  PlaybackEnded();
}

void SectionDialog::SetCurrentAs(SectionMarker marker) {
  if (!player_ || !player_->Playing())
    return;
  // Converts the slider's tenths to samples, rounded to the nearest. Example: 123 tenths at 44100
  // Hz is 12.3 s, or 542430 samples.
  const auto sample = static_cast<std::uint64_t>(
      static_cast<double>(playerSlider_->value()) * model_.Request().sampleRate / 10 + 0.5);
  MoveMarker(marker, sample);
}

void SectionDialog::ShowPlayPosition(std::int64_t tenths) {
  // Reports that were queued before a stop arrive after it; they are dropped once playback has
  // stopped.
  if (!player_ || !player_->Playing())
    return;
  updating_ = true;
  playerSlider_->setValue(static_cast<int>(std::min<std::int64_t>(tenths, INT32_MAX)));
  updating_ = false;
  elapsed_->setText(Q(TenthsText(tenths)));
  remaining_->setText("-" + Q(TenthsText(player_->DurationTenths() - tenths)));
  // Example: 25 tenths at 48000 Hz put the waveform's cursor at sample 120000.
  waveform_->SetPlayPosition(static_cast<std::uint64_t>(tenths) *
                             static_cast<std::uint64_t>(model_.Request().sampleRate) / 10);
}

void SectionDialog::PlaybackEnded() {
  updating_ = true;
  playerSlider_->setValue(0);
  updating_ = false;
  elapsed_->setText(kElapsedBlank);
  remaining_->setText(kRemainingBlank);
  pause_->setText(tr("Pause"));
  waveform_->SetPlayPosition(std::nullopt);
  RefreshPlayerControls();
}

void SectionDialog::PullWaveform() {
  if (!analysis_)
    return;
  // The verdicts first: once they are there, every bucket update is waiting behind them.
  std::optional<WaveformVerdicts> verdicts = analysis_->TakeVerdicts();
  waveform_->MergeBuckets(analysis_->TakeBuckets());
  if (verdicts) {
    levelStrip_->SetHistogram(verdicts->levelHistogram, verdicts->thresholdDb);
    // With a fixed threshold, the constructor's text stands; only an automatic threshold becomes
    // known at this point.
    if (context_.settings.autoThreshold) {
      thresholdText_ = verdicts->thresholdDb
                           ? tr("Quiet below %1 dB (chosen from the levels) for %2 s")
                                 .arg(*verdicts->thresholdDb, 0, 'f', 1)
                                 .arg(context_.settings.silenceSeconds, 0, 'g', 4)
                           : tr("No quiet passages apart from the music: no threshold to choose");
      levelLabel_->setText(thresholdText_);
    }
    // The overview is an aid: a file it cannot read to the end still gets cut as listed.
    if (!verdicts->error.empty())
      levelLabel_->setText(levelLabel_->text() + "     " +
                           tr("Waveform incomplete: %1").arg(Q(verdicts->error)));
    waveform_->SetVerdicts(std::move(*verdicts));
    // Set only once the verdicts are in; the bucket updates before that do not count as complete.
    waveformComplete_ = true;
    emit waveformFinished();
  }
}

void SectionDialog::RestorePlacement() {
  // An empty layout file name turns off both restoring and saving the placement.
  if (context_.layoutFile.empty())
    return;
  QSettings layout(QString::fromStdString(context_.layoutFile.string()), QSettings::IniFormat);
  const QByteArray geometry =
      layout.value(QString("Position/") + kSectionPlacementKey).toByteArray();
  // Made on another display, perhaps a larger one: the dialog still fits this one.
  if (!geometry.isEmpty() && restoreGeometry(geometry))
    gui::FitToScreen(*this);
}

void SectionDialog::SavePlacement() {
  if (context_.layoutFile.empty())
    return;
  QSettings layout(QString::fromStdString(context_.layoutFile.string()), QSettings::IniFormat);
  layout.setValue(QString("Position/") + kSectionPlacementKey, saveGeometry());
}

void SectionDialog::done(int result) {
  // closed_ makes the stopping, the setting store and the save happen only on the first call,
  // however often done runs.
  if (!closed_) {
    closed_ = true;
    if (player_)
      player_->Stop();
    if (analysis_)
      analysis_->Stop();
    context_.settings.previewDevice =
        static_cast<std::int16_t>(deviceCombo_->count() > 0 ? deviceCombo_->currentIndex() : -1);
    SavePlacement();
  }
  QDialog::done(result);
}

}  // namespace sundrel
