// The well-known D-Bus names, paths and interfaces the desktop actions talk to.
#pragma once

namespace sundrel::desktop {

inline constexpr const char* kLogindService = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

inline constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
inline constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
inline constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

// Name the inhibitors and sound events are filed under.
inline constexpr const char* kApplicationName = "Sundrel";

// How long a question to a system service may hold the GUI thread. The services answer in
// milliseconds; a hung one must not freeze the window for the D-Bus default of 25 s.
inline constexpr int kQueryTimeoutMs = 3000;

}  // namespace sundrel::desktop
