#include "librarian/LibraryView.h"

#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "core/BufferT.h"
#include "core/EnumFiles.h"
#include "core/FileAccess.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/StringUtils.h"
#include "midi/BulkDump.h"
#include "midi/MidiDevice.h"
#include "midi/MidiPort.h"
#include "ui/FilePrompts.h"

#include <cstdio>

LibraryView::LibraryView(MidiDevice* device, WindowId parent, DependencyOptions*)
    : DocumentWindow(parent), MidiDeviceClient(device)
{
}

LibraryView::~LibraryView() = default;

void LibraryView::updateView(bool) {}

void LibraryView::resetView() {}

void LibraryView::onCommand(int) {}

void LibraryView::showPatch(Library*, int) {}

void LibraryView::selectPatch(Patch) {}

void LibraryView::selectPatch(const std::string&, int) {}

void LibraryView::search() {}

void LibraryView::prepareLayout() {}

void LibraryView::addCommands() {}

void LibraryView::onTreeSelection() {}

void LibraryView::onNavigateDown(int) {}

void LibraryView::onNavigateUp() {}

void LibraryView::showContextMenu() {}

void LibraryView::updateStatus() {}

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

std::string LibraryExportText(Library* root)
{
    std::string text;
    if (!root)
        return text;
    for (PatchGroup* group : PatchGroupList(root))
        text += group->printNames();
    return text;
}

void LibraryView::exportText()
{
    const std::string proposed = qx<char>::change_ext(filePath, "txt");
    const std::string path = PromptFileSave("Text Files (*.txt)", "Export", proposed);
    if (!path.empty())
        exportTextTo(path);
}

bool LibraryView::exportTextTo(const std::string& path)
{
    const std::string text = LibraryExportText(library());
    bool written = false;
    {
        qv::file out(path, "w");
        written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
    }
    // A lost export is reported, never silent.
    if (!written)
        qv::error(qv::sprintf("Cannot save file\n\n%s", path), "Export", windowId());
    return written;
}

void LibraryView::sendSysex()
{
    const std::string path = PromptFileOpen(BuildFilter("Text Files", {"txt"}), "Open File", "sysex");
    if (!path.empty())
        sendSysexFile(path);
}

int LibraryView::sendSysexFile(const std::string& path)
{
    MidiDevice* dev = device();
    if (!dev)
        return 0;
    const Buffer bytes = Buffer::fromString(qv::file_to_string(path));
    BulkDump dump(dev);
    dump.fromBuffer(std::span<const uint8_t>(bytes.data(), bytes.size()));
    int sent = 0;
    for (Sysex& message : dump) {
        if (!message.isValidBulk())
            continue;
        if (!dev->mainOutPort().sendSysex(message, SendMethod(0))) {
            // The user must not believe the bytes arrived.
            qv::error(qv::sprintf("Error sending to %s!", dev->modelName()), "Send", windowId());
            break;
        }
        ++sent;
    }
    return sent;
}
