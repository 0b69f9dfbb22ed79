#pragma once
// LibraryView: the librarian window. It owns one library document whose tree
// the window's instrument makes, and shows the library's folders and patch
// groups.
#include "midi/MidiClient.h"
#include "ui/DocumentWindow.h"

class Library;
class LibraryDoc;

class LibraryView : public DocumentWindow, public MidiDeviceClient
{
public:
    explicit LibraryView(MidiDevice* device, WindowId parent = nullptr);

    // A library document over a fresh tree of the instrument for the
    // document type (an empty document when the instrument has none).
    Document* createDocument(int id) override;

    // The library node whose patches the window shows.
    virtual Library* currentLibrary();

    // The window's document, null when it has none or it is of another kind.
    LibraryDoc* libraryDocument();
    // The root of the window's library, null without a library document.
    Library* library();

    // Asks for a text file and writes the names of every patch group.
    void exportText();
    // Writes the export to `path`; on failure an error box names the path.
    bool exportTextTo(const std::string& path);
    // Asks for a text file of hexadecimal system-exclusive bytes and sends it.
    void sendSysex();
    // Sends the valid bulk messages of the file through the main MIDI output,
    // in order; a refused send stops the run with an error box. Returns the
    // number of messages sent.
    int sendSysexFile(const std::string& path);
};

// The export text of a library: each patch group's names, depth first.
std::string LibraryExportText(Library* root);
