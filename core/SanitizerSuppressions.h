#pragma once
// The thread sanitizer's suppressions, shared by the program and the test
// binaries (each returns them from its __tsan_default_suppressions).
//
// GLib, GObject and GIO hand memory between their own threads (pango's font
// look-ups, GIO's task pool behind the file chooser) under futex-based locks
// and atomics the sanitizer cannot see; fontconfig shares its caches under
// its own atomics; ALSA and PortAudio run the audio device's thread. None of
// them is built for the sanitizer: of their work it sees only the calls they
// make into the C library (copies, fills, frees). "called_from_lib" leaves
// out exactly those calls, the accesses made by the library's own code.
// Everything our code does is still checked, on whichever thread and under
// whichever library's frames it runs (GLib's main loop calls every handler,
// PortAudio's thread the audio callback).
inline constexpr const char* kThreadSanitizerSuppressions = "called_from_lib:libasound\n"
                                                            "called_from_lib:libportaudio\n"
                                                            "called_from_lib:libfontconfig\n"
                                                            "called_from_lib:libglib\n"
                                                            "called_from_lib:libgobject\n"
                                                            "called_from_lib:libgio\n";
