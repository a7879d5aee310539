/*
 * Copies the job-related fields of the settings record into the CTaskSettings that the engine's
 * tasks use, one field at a time. The fields are grouped as piece cutting, silence detection,
 * joining, output and tag copying, and the encoder.
 */
#include "app/jobs/task_settings_of.h"

namespace sundrel {

// A field added to CTaskSettings keeps its default until a line for it is added here.
CTaskSettings TaskSettingsOf(const CSettings& settings) {
  CTaskSettings task;
  task.cutMode = settings.cutMode;
  task.pieceLengthMs = settings.pieceLengthMs;
  task.pieceCount = settings.pieceCount;
  task.pieceSizeMb = settings.pieceSizeMb;
  task.numberDigits = settings.numberDigits;

  task.thresholdDb = settings.thresholdDb;
  task.autoThreshold = settings.autoThreshold;
  task.silenceSeconds = settings.silenceSeconds;
  task.minPieceSeconds = settings.minPieceSeconds;
  task.deleteSilence = settings.deleteSilence;
  task.stopIfNoCutPoint = settings.stopIfNoCutPoint;

  task.joinUseDefaultName = settings.joinUseDefaultName;
  task.joinSilenceSeconds = settings.joinSilenceSeconds;
  task.writeCueSheet = settings.writeCueSheet;
  task.gapless = settings.gapless;

  task.whenOutputExists = settings.whenOutputExists;
  task.alwaysWriteVBRHeader = settings.alwaysWriteVBRHeader;
  task.copyId3v1 = settings.copyId3v1;
  task.copyId3v2 = settings.copyId3v2;
  task.copyApe = settings.copyApe;
  task.copyLyrics3 = settings.copyLyrics3;

  task.encoderPreset = settings.encoderPreset;
  task.encoderChannelMode = settings.encoderChannelMode;
  task.encoderQuality = settings.encoderQuality;
  return task;
}

}  // namespace sundrel
