// "Select Cutting Sections": the section editor's dialog over CSectionEditorModel, with the
// preview player (when an output device exists) and the waveform overview. Widgets format
// and forward; the model decides.
//
// Threads: the user-interface thread. The player's and the waveform worker's reports are
// queued to it; both workers are stopped and joined before the dialog closes.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/jobs/job_builders.h"
#include "app/jobs/settings.h"
#include "app/section/audio_devices.h"
#include "app/section/preview_player.h"
#include "app/section/section_editor_model.h"
#include "app/section/waveform_analysis.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTreeWidget;
class QTimer;

namespace sundrel {

class LevelStrip;
class WaveformView;

// Where the dialog keeps its placement: "Layout.ini" in the settings folder, section
// "Position", this entry.
inline constexpr const char* kSectionPlacementKey = "{DF40821B-C375-4512-B6F6-280CD34D3781}";

struct SectionDialogContext {
  CSettings& settings;  // "OutputDevice", "Volume"; "Db", "Dur", "MinDur", "DelSil" read
  IPromptsPort& prompts;
  const CAudioDevices* devices = nullptr;  // none: no player
  std::filesystem::path layoutFile;        // empty: the placement is not kept
};

class SectionDialog : public QDialog {
  Q_OBJECT

 public:
  SectionDialog(const SectionEditorRequest& request, SectionDialogContext context,
                QWidget* parent = nullptr);
  ~SectionDialog() override;

  const CSectionEditorModel& Model() const { return model_; }
  bool PlaybackAvailable() const { return player_ != nullptr; }
  CPreviewPlayer* Player() { return player_.get(); }
  WaveformView* Waveform() { return waveform_; }
  LevelStrip* Strip() { return levelStrip_; }
  bool WaveformComplete() const { return waveformComplete_; }

  void done(int result) override;

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // The waveform's verdicts have arrived (tests and the screenshot wait for it).
  void waveformFinished();

 private:
  class PlayerEvents;

  QWidget* BuildPlayer();
  QWidget* BuildPositionEditor(SectionMarker marker);
  void Refresh();
  void RefreshList();
  void RefreshPlayerControls();
  void MoveMarker(SectionMarker marker, std::uint64_t sample);
  void AddToList();
  void DeleteSelected();
  void DeleteAll();
  void Accept();
  void Play(std::uint64_t fromSample);
  void TogglePause();
  void StopPlayback();
  void SetCurrentAs(SectionMarker marker);
  void ShowPlayPosition(std::int64_t tenths);
  void PlaybackEnded();
  void PullWaveform();
  void RestorePlacement();
  void SavePlacement();
  void ColourInfoLine();
  // Side by side when `width` holds both position editors, else one above the other.
  void ReflowEditors(int width);

  CSectionEditorModel model_;
  SectionDialogContext context_;
  bool updating_ = false;  // set while the dialog itself moves its controls

  QScrollArea* scroll_ = nullptr;
  QBoxLayout* editors_ = nullptr;
  std::array<QSlider*, 2> sliders_{};
  std::array<QLineEdit*, 2> sampleEdits_{};
  QLabel* infoLine_ = nullptr;
  QTreeWidget* list_ = nullptr;
  WaveformView* waveform_ = nullptr;
  LevelStrip* levelStrip_ = nullptr;
  QLabel* levelLabel_ = nullptr;
  QString thresholdText_;  // the label's threshold part

  // Player.
  std::unique_ptr<PlayerEvents> playerEvents_;
  std::unique_ptr<CPreviewPlayer> player_;
  int deviceNumber_ = -1;
  QSlider* playerSlider_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* remaining_ = nullptr;
  QComboBox* deviceCombo_ = nullptr;
  QLabel* deviceLabel_ = nullptr;
  QLabel* volumeLabel_ = nullptr;
  QSlider* volume_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* playFromStart_ = nullptr;
  QPushButton* playFromEnd_ = nullptr;
  QPushButton* setStart_ = nullptr;
  QPushButton* setEnd_ = nullptr;
  QTimer* enableTimer_ = nullptr;

  // Waveform.
  std::unique_ptr<CWaveformAnalysis> analysis_;
  bool waveformComplete_ = false;
  bool closed_ = false;
};

}  // namespace sundrel
