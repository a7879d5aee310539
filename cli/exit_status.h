// The exit statuses of sundrel-cli.
#pragma once

namespace sundrel::cli {

inline constexpr int kExitOk = 0;       // every task ended Done
inline constexpr int kExitFailure = 1;  // a task failed, a builder refused, nothing to do
inline constexpr int kExitUsage = 2;    // the command line cannot be used as it is
// Done, but some inputs were skipped or an output left something out (named on stderr).
inline constexpr int kExitSkipped = 3;
// After an interrupt: 128 + the signal (130 for Ctrl-C); see InterruptExitStatus().

}  // namespace sundrel::cli
