// The program binary: it opens its main window, ends cleanly on a terminate
// request and leaves its options in the settings; a quit asked for while a
// run shows its progress ends the program once the run and the save
// question are over.
#include "core/CoreApp.h"
#include "instrument/X7_Document.h"
#include "tests/app/FerrowinTestSupport.h"
#include "tests/app/ProgramRun.h"
#include "tests/app/XServerSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Spawn.h"
#include "tests/support/TempDir.h"
#include "tests/support/Xvfb.h"
#include "tests/support/WavHeader.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

TEST(Program, OpensItsWindowAndQuitsOnTerminateStoringItsOptions)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());

    ferrotest::ProgramRun run;
    ASSERT_TRUE(run.started());
    // The main window, on a new backup file (the splash is named after the program).
    EXPECT_FALSE(run.waitForWindow("^ZodoverBackup$", std::chrono::seconds(60)).empty());
    EXPECT_TRUE(run.end()) << "the run did not end by itself with 0 on a terminate request";

    {
        CoreApp settings;
        EXPECT_EQ(settings.readProfileInt("", "OnStart", -99), 2);
        EXPECT_EQ(settings.readProfileInt("", "Color1", -99), 13369344);
        EXPECT_EQ(settings.readProfileInt("", "Volume", -99), 100);
    }
}

TEST(Program, TerminateAtItsFirstWindowEndsIt)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    testsupport::TempDir config;
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().c_str());
    ferrotest::RootEvents root;
    ASSERT_TRUE(root.ok());
    root.take();

    ferrotest::ProgramRun run;
    ASSERT_TRUE(run.started());
    // One SIGTERM as the program's first window maps (its splash).
    bool mapped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mapped && !run.ended() && std::chrono::steady_clock::now() < deadline) {
        for (const auto& e : root.take())
            if (e.kind == ferrotest::RootEvents::Event::Map && root.pidOf(e.window) == run.pid())
                mapped = true;
        if (mapped)
            kill(run.pid(), SIGTERM);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(mapped);
    ASSERT_TRUE(run.waitFor([&run] { return run.ended(); }, std::chrono::seconds(60)))
        << "the program ran on after the terminate request";
    EXPECT_TRUE(run.end()) << "the program did not exit with 0";
}

namespace {

using namespace std::chrono_literals;

// xdotool with the arguments; true when it ran and succeeded.
bool xdo(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    return testsupport::runProgram(args);
}

// A stereo 16-bit WAV of a 440 Hz tone, `seconds` long, at 44.1 kHz.
bool writeToneWav(const std::filesystem::path& path, int seconds)
{
    constexpr uint32_t rate = 44100;
    std::vector<int16_t> second(2 * rate);
    for (uint32_t i = 0; i < rate; ++i)
        second[2 * i] = second[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    const uint32_t data = static_cast<uint32_t>(second.size() * sizeof(int16_t)) * static_cast<uint32_t>(seconds);
    std::ofstream out(path, std::ios::binary);
    testsupport::writeWavHeader(out, 2, rate, 16, data);
    for (int s = 0; s < seconds; ++s)
        out.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size() * 2));
    return bool(out);
}

// The names of the user waveforms of the file on disk.
std::vector<std::string> savedWaveNames(const std::filesystem::path& path)
{
    X7_Document doc;
    if (!doc.fromFile(path.string()))
        return {"unreadable"};
    std::vector<std::string> out;
    for (const XS_Wave* wave : doc.waves.findBank(1)->filled())
        out.push_back(wave->name());
    return out;
}

// Whether the process is stopped (by SIGSTOP), as its status tells.
bool stopped(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// File > Import Waveforms... in the run's main window with the file's path
// typed into the chooser: the chooser's window id once the path has been
// given (Return, again while the chooser is still busy with the typing is
// left to the caller), "" when no chooser showed.
std::string chooseToImport(ferrotest::ProgramRun& run, const std::string& window, const std::filesystem::path& file)
{
    xdo({"windowfocus", "--sync", window});
    xdo({"key", "alt+f"});
    xdo({"key", "w"});
    const std::string chooser = run.waitForWindow("^Import Waveforms$", 30s);
    if (chooser.empty())
        return {};
    xdo({"windowfocus", "--sync", chooser});
    xdo({"key", "ctrl+l"});
    xdo({"type", "--delay", "20", file.string()});
    xdo({"key", "Return"});
    return chooser;
}

// The name of a window as it is, in its case: a message box is named
// "Ferrowin", the program's pop-ups (a menu, a tip shown where the pointer
// rests) "ferrowin", and xdotool's search by name ignores the case.
std::string nameOf(const std::string& window)
{
    std::string name;
    if (FILE* p = popen(("xdotool getwindowname " + window + " 2>/dev/null").c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, p))
            name = line;
        pclose(p);
    }
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    return name;
}

bool shows(ferrotest::ProgramRun& run, const std::string& window)
{
    const std::vector<std::string> all = run.windows();
    return std::find(all.begin(), all.end(), window) != all.end();
}

} // namespace

// A waveform import of a long file in the program, with a file already
// imported: the run is ended while its one (and last) file is read, by
// Cancel and then Ctrl+Q, or at once by Ctrl+Q in the progress dialog, a
// terminate signal or the close box of the window beneath it. The run stops
// without the long file, the program asks about the unsaved import and ends
// once answered, the file saved when Save was chosen. The program is held
// (SIGSTOP) from the moment the progress maps until the request has been
// given, so that the request comes while the file is read.
TEST(Program, QuitsAfterTheQuestionWhenARunIsEndedInItsLastUnit)
{
    if (!testsupport::ensureDisplay())
        GTEST_SKIP() << "no display";
    if (!xdo({"sleep", "0"}))
        GTEST_SKIP() << "no xdotool";
    setenv("GSETTINGS_BACKEND", "memory", 0);
    enum class Ask { CancelThenCtrlQ, CtrlQ, Terminate, CloseBox };
    const struct
    {
        const char* name;
        Ask ask;
        const char* answer; // the key for the save question: y Save, n Don't Save
    } cases[] = {
        {"Cancel, then Ctrl+Q; Save", Ask::CancelThenCtrlQ, "y"},
        {"Ctrl+Q in the progress; Don't Save", Ask::CtrlQ, "n"},
        {"SIGTERM; Save", Ask::Terminate, "y"},
        {"the window's close box; Save", Ask::CloseBox, "y"},
    };
    testsupport::TempDir sources;
    const std::filesystem::path shortWav = sources.path() / "Short.wav", longWav = sources.path() / "Long.wav";
    ASSERT_TRUE(writeToneWav(shortWav, 1));
    ASSERT_TRUE(writeToneWav(longWav, 600));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ferrotest::FreshHome home;
        const std::filesystem::path path = home.path() / "Kept.X7U";
        ASSERT_FALSE(ferrotest::makeUserFile(path, {"Tone"}).empty());
        ferrotest::ProgramRun run({path.string()});
        ASSERT_TRUE(run.started());
        const std::string window = run.waitForWindow("^Kept\\.X7U$", 60s);
        ASSERT_FALSE(window.empty()) << "the program did not show the file";
        ASSERT_TRUE(run.waitFor([&] { return run.windows().size() == 1; }, 30s));

        // The short file first: the document holds an import not saved.
        std::string chooser = chooseToImport(run, window, shortWav);
        ASSERT_FALSE(chooser.empty()) << "no file chooser";
        for (int again = 0; again < 3 && !run.waitFor([&] { return !shows(run, chooser); }, 5s); ++again)
            xdo({"key", "Return"});
        ASSERT_FALSE(run.waitForWindow("^\\*Kept\\.X7U$", 60s).empty()) << "the short file was not imported";
        ASSERT_TRUE(run.waitFor([&] { return run.windows().size() == 1; }, 30s)) << "the first run's dialog stayed";

        // The long one: the program is held as its progress maps.
        ferrotest::RootEvents root;
        ASSERT_TRUE(root.ok());
        root.take();
        chooser = chooseToImport(run, window, longWav);
        ASSERT_FALSE(chooser.empty()) << "no file chooser";
        std::string progress;
        auto lastReturn = std::chrono::steady_clock::now();
        const auto deadline = lastReturn + 60s;
        while (progress.empty() && !run.ended() && std::chrono::steady_clock::now() < deadline) {
            for (const auto& e : root.take()) {
                if (e.kind != ferrotest::RootEvents::Event::Map || std::to_string(e.window) == chooser)
                    continue;
                kill(run.pid(), SIGSTOP);
                run.waitFor([&] { return stopped(run.pid()); }, 10s);
                for (const std::string& id : run.windows("^Import Waveforms$"))
                    if (id == std::to_string(e.window))
                        progress = id;
                if (!progress.empty())
                    break;
                kill(run.pid(), SIGCONT);
            }
            // A Return that the chooser took while still busy with the typing.
            if (progress.empty() && std::chrono::steady_clock::now() > lastReturn + 5s && shows(run, chooser)) {
                xdo({"windowfocus", "--sync", chooser});
                xdo({"key", "Return"});
                lastReturn = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_FALSE(progress.empty()) << "no progress showed for the long file";
        switch (c.ask) {
        case Ask::CancelThenCtrlQ:
        case Ask::CtrlQ:
            xdo({"windowfocus", "--sync", progress});
            xdo({"key", c.ask == Ask::CtrlQ ? "ctrl+q" : "Escape"});
            break;
        case Ask::Terminate: kill(run.pid(), SIGTERM); break;
        case Ask::CloseBox: ferrotest::askToClose(std::stoul(window)); break;
        }
        kill(run.pid(), SIGCONT);
        if (c.ask == Ask::CancelThenCtrlQ) {
            EXPECT_TRUE(run.waitFor([&] { return !shows(run, progress); }, 30s)) << "Cancel left the progress up";
            xdo({"windowfocus", "--sync", window});
            xdo({"key", "ctrl+q"});
        }
        // The save question, answered, and again while it is still shown.
        std::string box;
        run.waitFor(
            [&] {
                for (const std::string& id : run.windows())
                    if (id != window && id != progress && nameOf(id) == "Ferrowin")
                        box = id;
                return !box.empty();
            },
            60s);
        EXPECT_FALSE(box.empty()) << "no save question";
        for (int again = 0; again < 3 && !box.empty() && shows(run, box); ++again) {
            xdo({"windowfocus", "--sync", box});
            xdo({"key", c.answer});
            run.waitFor([&] { return !shows(run, box); }, 10s);
        }
        EXPECT_TRUE(run.waitFor([&] { return run.ended(); }, 60s)) << "the program ran on";
        EXPECT_TRUE(run.end()) << "the program did not exit with 0";
        const std::vector<std::string> saved = c.answer[0] == 'y' ? std::vector<std::string>{"Tone", "Short"}
                                                                  : std::vector<std::string>{"Tone"};
        EXPECT_EQ(savedWaveNames(path), saved);
    }
}
