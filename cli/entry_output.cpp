/*
 * Renders list entries for the info command. Both outputs walk ListColumns() in order, skip
 * columns with an empty header, and take each cell from ColumnText by the column's index. So a
 * column's position in that table must match its ListColumn value. EntryJson sets the entry's own
 * fields beside those column texts. EntryTable cleans each cell so that every entry stays on one
 * tab-separated line.
 */
#include "cli/entry_output.h"

#include "app/jobs/list_columns.h"
#include "cli/json_writer.h"

namespace sundrel::cli {

namespace {

std::string TableCell(std::string text) {
  // Tab, newline and carriage return become blanks, so a cell cannot split a column or a line;
  // every other character passes through.
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r')
      c = ' ';
  }
  return text;
}

}  // namespace

std::string EntryJson(const CListEntry& e) {
  CJsonObject columns;
  const auto& infos = ListColumns();
  for (std::size_t i = 0; i < infos.size(); ++i) {
    // Columns without a header have no key to go under and are left out.
    if (*infos[i].header != '\0')
      columns.Add(infos[i].header, ColumnText(e, static_cast<ListColumn>(i)));
  }
  CJsonObject object;
  object.Add("fullPath", e.FullPath())
      .Add("name", e.name)
      .Add("path", e.path)
      .Add("unreadable", e.unreadable)
      .Add("unreadableReason", e.unreadableReason)
      .Add("entryKind", static_cast<int>(e.entryKind))
      .Add("tagFlags", static_cast<int>(e.tagFlags))
      .Add("trackNumber", static_cast<int>(e.trackNumber))
      .Add("trackTotal", static_cast<int>(e.trackTotal))
      .Add("mpegVersion", static_cast<int>(e.mpegVersion))
      .Add("layer", e.layer ? MpegLayerNumber(*e.layer) : 0)
      .Add("bitrateMode", static_cast<int>(e.bitrateMode))
      .Add("samplesPerFrame", e.samplesPerFrame)
      .Add("sampleRate", e.sampleRate)
      .Add("channels", e.channels)
      .Add("totalSamples", e.totalSamples)
      .Add("bitrate", e.bitrate)
      .Add("sizeMB", e.sizeMB)
      .Add("duration", e.duration)
      .Add("lastWriteTime", e.lastWriteTime)
      .Add("artist", e.artist)
      .Add("albumArtist", e.albumArtist)
      .Add("album", e.album)
      .Add("track", e.track)
      .Add("title", e.title)
      .Add("genre", e.genre)
      .Add("date", e.date)
      .Add("comment", e.comment)
      .Add("tagText", e.tagText)
      .Add("isCueTrack", e.isCueTrack)
      .Add("trackStartSample", e.trackStartSample)
      .Add("catalog", e.catalog)
      .Add("albumWriter", e.albumWriter)
      .Add("albumComposer", e.albumComposer)
      .Add("albumArranger", e.albumArranger)
      .Add("albumMessage", e.albumMessage)
      .Add("writer", e.writer)
      .Add("composer", e.composer)
      .Add("arranger", e.arranger)
      .Add("message", e.message)
      .Add("discId", e.discId)
      .Add("upc", e.upc)
      .Add("isrc", e.isrc)
      .Add("groupLabel", e.groupLabel)
      .AddRaw("columns", columns.Text());
  return object.Text();
}

std::string EntryTable(const std::vector<CListEntry>& entries) {
  const auto& infos = ListColumns();
  std::string out;
  for (std::size_t i = 0; i < infos.size(); ++i) {
    if (*infos[i].header == '\0')
      continue;
    // The header line puts tabs only between the headers it shows.
    out += (out.empty() ? "" : "\t") + std::string(infos[i].header);
  }
  out += '\n';
  for (const CListEntry& entry : entries) {
    std::string line;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (*infos[i].header == '\0')
        continue;
      if (!line.empty() || i > 0)
        line += '\t';
      line += TableCell(ColumnText(entry, static_cast<ListColumn>(i)));
    }
    // Each entry gets its own line, ended by a newline even when it has no cells.
    out += line + '\n';
  }
  return out;
}

}  // namespace sundrel::cli
