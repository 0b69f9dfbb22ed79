#pragma once
// The host APIs the program can play through, by index and name, and the
// user's audio settings with their profile keys. The PortAudio calls behind
// them stay inside audio/.
#include <string>

class Audio
{
public:
    static void init();
    static void shutdown();
    // Terminate and initialise again, so that newly plugged devices appear.
    static void rescan();

    static int apiCount();
    // A host API of type 13 is named "WASAPI".
    static std::string apiName(int hostApi);
    static bool hasSetup(int hostApi);          // ASIO
    static bool hasExclusiveCheck(int hostApi); // WASAPI

    struct Settings
    {
        int apiIndex = 0;
        std::string deviceName; // empty: the host API's default output
        int bufferSize = 512;   // never stored
        bool exclusive = false;

        // Profile section "Audio" of the application core (GUI thread).
        void fromRegistry();
        void toRegistry() const;
    };
};
