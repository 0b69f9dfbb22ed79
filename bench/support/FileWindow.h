#pragma once
// The program's application with its preview synthesizer, as the program's
// start-up makes them, and a main window showing a file, for the rows that
// time what a user does in a window. Needs appSetUp() first.
#include "app/AppDelegate.h"
#include "app/Ferrowin.h"
#include "audio/WaveSynth.h"
#include "core/CoreApp.h"
#include "ui/Application.h"
#include "ui/DocumentWindow.h"

#include "bench/support/AppBench.h"

#include <chrono>
#include <memory>
#include <string>

namespace benchsupport {

struct FileWindow
{
    std::unique_ptr<Application> app;
    std::unique_ptr<Ferrowin> window;
    WaveSynth* synth = nullptr;

    // Empty when the window shows the file, loaded within `limit`; else what failed.
    std::string open(const std::string& path, std::chrono::seconds limit)
    {
        app = std::make_unique<Application>();
        app->installDelegate(std::make_unique<AppDelegate>());
        TheAppDelegate()->SynthDeviceOwner::setDevice(std::make_unique<WaveSynth>());
        synth = dynamic_cast<WaveSynth*>(TheAppDelegate()->SynthDeviceOwner::device.get());
        window = std::make_unique<Ferrowin>();
        if (!synth)
            return "no preview synthesizer";
        if (!window->showFile(path) || !pumpUntil([&] { return !window->isLoading() && window->xdoc(); }, limit))
            return "the file did not load";
        return {};
    }

    // Closes the window without asking about its changes, then the application.
    void close()
    {
        if (window) {
            window->setDocumentModified(false);
            window->closeWindow();
            window.release(); // closing deletes it
            pumpUntil([] { return DocumentWindow::m_windows.empty(); }, std::chrono::seconds(10));
        }
        if (app) {
            app.reset();
            CoreApp::runPendingTasks();
        }
    }
    ~FileWindow() { close(); }
};

} // namespace benchsupport
