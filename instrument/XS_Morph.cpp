/*
 * Holds and moves the two entry and buffer pairs that belong to one performance slot. The slot is
 * stored only as a content number; bank, index and Patch are worked out from it on demand through
 * XS_Perf, and every change of slot ends in setId. Clipboard reading must follow the writing order
 * exactly.
 */
#include "instrument/XS_Morph.h"

#include "core/Archive.h"
#include "instrument/XS_Perf.h"

// The first pair alone decides; entry2 and data2 are not consulted.
bool XS_Morph::hasData() const
{
    return entry.volatile_data_size != 0 || entry.volatile_data_offset != 0 || !data.empty();
}

void XS_Morph::deleteData()
{
    entry.keptTag.clear();
    entry.volatile_data_size = 0;
    entry.volatile_data_offset = 0;
    entry2.volatile_data_size = 0;
    entry2.volatile_data_offset = 0;
    data.clear();
    data2.clear();
}

Patch XS_Morph::perf(const std::string& model) const
{
    return XS_Perf::Id_to_Patch(entry.content_number, model);
}

int XS_Morph::bank(const std::string& model) const
{
    return XS_Perf::BankOfPatch(perf(model), model);
}

int XS_Morph::index(const std::string& model) const
{
    return XS_Perf::IndexOfPatch(perf(model), model);
}

void XS_Morph::setPerf(Patch patch, const std::string& model)
{
    setId(XS_Perf::Patch_to_Id(patch, model));
}

// The one place that writes the slot number, so that both entries stay on the same performance.
void XS_Morph::setId(int content)
{
    entry.content_number = content;
    entry2.content_number = content;
}

// Goes from location to Patch to content number; a bank outside the model's range yields the
// default Patch, whose number is then stored.
void XS_Morph::setLocation(int bankNumber, int position, const std::string& model)
{
    setPerf(XS_Perf::PatchAtLocation(bankNumber, position, model), model);
}

int XS_Morph::BankNumberOf(int content, const std::string& model)
{
    return XS_Perf::BankNumberOf(content, model);
}

int XS_Morph::SlotPositionOf(int content, const std::string& model)
{
    return XS_Perf::SlotPositionOf(content, model);
}

void XS_Morph::assignFrom(const XS_Morph& other)
{
    if (&other == this)
        return;
    entry = other.entry;
    entry2 = other.entry2;
    data = other.data;
    data2 = other.data2;
}

void XS_Morph::toClipboard(const std::string& model, Archive& archive) const
{
    archive.write_cstring(model);
    entry.toArchive(model, archive);
    entry2.toArchive(model, archive);
    archive.writeBuffer_BE(data);
    archive.writeBuffer_BE(data2);
}

void XS_Morph::fromClipboard(Archive& archive)
{
    const std::string model = archive.read_cstring();
    entry.fromArchive(model, archive);
    entry2.fromArchive(model, archive);
    archive.readBuffer_BE(data);
    archive.readBuffer_BE(data2);
}
