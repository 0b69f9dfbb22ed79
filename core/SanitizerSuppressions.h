#pragma once
// The thread sanitizer's suppressions, shared by the program and the test
// binaries (each returns them from its __tsan_default_suppressions).
//
// Races reported inside system libraries that are not built for the thread
// sanitizer: GLib and GIO hand memory between their own threads (pango's font
// look-ups, GIO's task pool) under futex-based locks it cannot see, and
// fontconfig shares its caches under its own atomics; ALSA and PortAudio run
// the audio device's thread. GIO's worker behind the file chooser drops
// GObject closures the GUI thread made (g_closure_unref), under GObject's own
// atomics. "called_from_lib" is no narrower a choice: it
// hides the locks these libraries take through the C library as well, and
// their unlocks then show as unlocks of unlocked mutexes.
inline constexpr const char* kThreadSanitizerSuppressions = "race:libasound\n"
                                                            "race:libportaudio\n"
                                                            "race:libfontconfig\n"
                                                            "race:libglib\n"
                                                            "race:libgio\n"
                                                            "race:g_closure_unref\n";
