// The texts of the terminal progress display: one line per running task and one overall
// line, each cut to the terminal's width so that redrawing never wraps. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/shell/job_figures.h"
#include "app/shell/job_row.h"

namespace sundrel::cli {

// `text` cut to at most `columns` characters (UTF-8 sequences kept whole; a character
// counts one column).
std::string FitToWidth(std::string_view text, std::size_t columns);

// "[#####-----]" of `width` cells inside the brackets, for a bar at `position` of
// kRowBarMax.
std::string ProgressBar(int position, std::size_t width);

// "  Cutting [#####-----]  45.67%  1.23x  00:00:05  ETA 00:00:06  name.mp3"
std::string TaskLine(const JobRow& row, std::size_t columns);

// "Done:  45.67%  Speed:  1.23x  Elapsed: 00:00:05  ETA: 00:00:06  Cutting: 1;   Done: 2;"
std::string OverallLine(const OverallFigures& overall, const std::string& caption,
                        std::size_t columns);

// Whether a row is a task that runs now (its line shows in the display).
bool RowIsActive(const JobRow& row);

}  // namespace sundrel::cli
