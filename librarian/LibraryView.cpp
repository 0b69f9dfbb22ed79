#include "librarian/LibraryView.h"

#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "midi/MidiDevice.h"

LibraryView::LibraryView(MidiDevice* device, WindowId parent) : DocumentWindow(parent), MidiDeviceClient(device) {}

Document* LibraryView::createDocument(int id)
{
    return new LibraryDoc(device() ? device()->createLibrary(id) : nullptr);
}

Library* LibraryView::currentLibrary()
{
    return library();
}

LibraryDoc* LibraryView::libraryDocument()
{
    return dynamic_cast<LibraryDoc*>(document());
}

Library* LibraryView::library()
{
    LibraryDoc* doc = libraryDocument();
    return doc ? doc->library() : nullptr;
}
