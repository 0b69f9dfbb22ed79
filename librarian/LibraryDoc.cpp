#include "librarian/LibraryDoc.h"

#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "librarian/Library.h"
#include "midi/MidiDevice.h"
#include "ui/WaitCursor.h"

namespace {

std::string deviceModel(const Library* library)
{
    const MidiDevice* device = library ? library->device() : nullptr;
    std::string model = device ? device->model() : std::string();
    return model.empty() ? std::string("MIDI Device") : model;
}

std::string productTitle()
{
    const CoreApp* app = CoreApp::instance();
    return app && !app->title.empty() ? app->title : std::string("Ferrowin");
}

} // namespace

LibraryDoc::LibraryDoc(Library* library) : m_library(library) {}

LibraryDoc::~LibraryDoc() = default;

bool LibraryDoc::checkHeader(const std::string&) const { return true; }

void LibraryDoc::clearDocument()
{
    if (m_library)
        m_library->clear();
}

bool LibraryDoc::loadDocument(Archive& archive)
{
    clearDocument();
    const std::string model = archive.read_mfc_string();
    MidiDevice* device = m_library ? m_library->device() : nullptr;
    if (!m_library || !device || !device->validModel(model)) {
        status = "Illegal file";
        return false;
    }
    const std::string own = deviceModel(m_library.get());
    if (model != own)
        qv::warning(qv::sprintf("This library is for the %s!\r\n%s will convert it to %s format.", model, productTitle(),
                            own),
                qv::sprintf("%s File", model));
    bool complete = false;
    {
        WaitCursor wait(true);
        complete = m_library->fromArchive(archive, model);
    }
    if (!complete) {
        // Whatever was read stays; the file is still reported as damaged.
        status = "Illegal file";
        return false;
    }
    return true;
}

bool LibraryDoc::storeDocument(Archive& archive)
{
    archive.write_mfc_string(qv::utf8_prefix(deviceModel(m_library.get()), 255));
    if (m_library)
        m_library->toArchive(archive);
    return true;
}
