// Linked into the test binaries whose tests open windows (ferrowin_tests
// WINDOWS): the shared main's sanitizer defaults read it.
extern "C" {
extern const bool ferrowin_window_tests;
const bool ferrowin_window_tests = true;
}
