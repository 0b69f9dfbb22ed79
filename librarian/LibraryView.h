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
};
