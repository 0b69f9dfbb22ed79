/*
 * Turns waveforms into performances inside the slots of a bank, either one slot per waveform or a
 * single drum kit that spreads them over its keys. Both paths check the bank and slot first, ask
 * before replacing a slot that holds data, load the template and only then write name, category
 * and waveforms over it. The document is edited in place, and the returned pointers refer to the
 * bank's own slots.
 */
#include "app/PerfCreation.h"

#include "core/Formatter.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "instrument/MidiDeviceLookup.h"
#include "instrument/X7_Document.h"
#include "midi/MidiDevice.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

#include <memory>

namespace {

const char* const kNoSlotMessage = "Please select a Performance in Performances List!";

// "Overwrite Performance %s?" with the slot's location and name.
std::string overwriteQuestion(const XS_Perf& perf, const X7_Document& document, MidiDevice* device)
{
    std::string where = qv::sprintf("%s:%s", device ? device->printPatch(perf.patch(document.model)) : std::string(),
                                    perf.name());
    qx<char>::trim(where);
    return qv::sprintf(TR("Overwrite Performance %s?|Αντικατάσταση της Performance %s;"), where);
}

std::string creationTitle() { return TR("Create Performance|Δημιουργία Performance"); }

XS_Perf* slotAt(XS_Bank<XS_Perf>* bank, int row)
{
    return bank ? bank->at(row) : nullptr;
}

// The template of the document's version into the slot; false when the
// version has none.
bool applyTemplate(XS_Perf& perf, const X7_Document& document, bool drum)
{
    // Tested before either init call, so a version without a template leaves the slot as it was.
    if (!XS_Document::ExistsInitForVersion(document.version))
        return false;
    if (drum)
        perf.initDrum(document.version);
    else
        perf.initAWM2(document.version);
    return perf.hasData();
}

} // namespace

std::optional<qv::vector<XS_Perf*>> CreateAWM2Perfs(X7_Document& document, XS_Bank<XS_Perf>* bank, int row,
                                                    const qv::vector<XS_Wave*>& waveforms, MidiDevice* device)
{
    if (!bank)
        return std::nullopt;
    if (!slotAt(bank, row)) {
        error(TR(kNoSlotMessage), {});
        return std::nullopt;
    }
    // The lookup exists only while a device is given; otherwise setCategoryNameFull receives null.
    std::unique_ptr<MidiDeviceLookup> lookup;
    if (device)
        lookup = std::make_unique<MidiDeviceLookup>(*device);
    const std::string& model = document.model;
    qv::vector<XS_Perf*> created;
    for (std::size_t i = 0; i < waveforms.size(); ++i) {
        const XS_Wave* wave = waveforms[i];
        // The slot follows the waveform's index, not the number made so far. With row 5 and three
        // waveforms of which the second has no data, slots 5 and 7 are filled and 6 stays
        // untouched. Waveforms that run past the last slot are skipped.
        XS_Perf* perf = slotAt(bank, row + static_cast<int>(i));
        if (!wave || !wave->hasData() || !perf)
            continue;
        if (perf->hasData()) {
            const int answer = yesNoCancel(overwriteQuestion(*perf, document, device), creationTitle());
            // Cancel ends the loop but keeps what was already made, so the caller still receives
            // those performances, or an empty list rather than nullopt.
            if (answer == ui::ResultCancel)
                break;
            if (answer != ui::ResultYes)
                continue;
        }
        if (!applyTemplate(*perf, document, false))
            continue;
        perf->setName(wave->name(), model);
        perf->setCategoryNameFull("--", lookup.get(), model);
        perf->setElementWaveform(0, 0, wave->contentNumber(), model);
        perf->updateWaveformInfo(model);
        created.push_back(perf);
    }
    return created;
}

XS_Perf* CreateDrumPerf(X7_Document& document, XS_Bank<XS_Perf>* bank, int row, const qv::vector<XS_Wave*>& waveforms,
                        MidiDevice* device)
{
    if (!bank)
        return nullptr;
    XS_Perf* perf = slotAt(bank, row);
    if (!perf) {
        error(TR(kNoSlotMessage), {});
        return nullptr;
    }
    // Asked before the template is applied, so answering No leaves the old performance intact.
    if (perf->hasData() && !yesNo(overwriteQuestion(*perf, document, device), creationTitle()))
        return nullptr;
    if (!applyTemplate(*perf, document, true))
        return nullptr;
    std::unique_ptr<MidiDeviceLookup> lookup;
    if (device)
        lookup = std::make_unique<MidiDeviceLookup>(*device);
    const std::string& model = document.model;
    perf->setName("New Drum Kit", model);
    perf->setCategoryNameFull("Dr:--", lookup.get(), model);
    int key = kFirstDrumKey;
    for (const XS_Wave* wave : waveforms) {
        if (key > kLastDrumKey)
            break;
        // The key advances only after a waveform is placed, so skipped entries leave no gap: a
        // first and third waveform with data land on keys 12 and 13. Keys 12 to 72 hold 61
        // waveforms; further ones are dropped.
        if (!wave || !wave->hasData())
            continue;
        perf->setElementWaveform(0, key, wave->contentNumber(), model);
        ++key;
    }
    perf->updateWaveformInfo(model);
    return perf;
}
