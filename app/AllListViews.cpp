/*
 * Answers the cell, header, width and sort-value queries of five tables over the document's waves,
 * arps, curves, perfs and lives. Each query looks its row up again through the container's
 * getByIndex, and rows() is the same container's nonEmptyCount, so the two have to agree on which
 * items count. A cell has two forms that share column numbers: itemText for display and itemValue
 * for a typed value. Name and number come from two shared templates, except for patches, whose
 * number is printed by the MIDI device.
 */
#include "app/AllListViews.h"

#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "midi/MidiDevice.h"

// ---- AllItemsListView ------------------------------------------------------------------------

AllItemsListView::AllItemsListView(ui::Window& window, X7_Document& document, std::initializer_list<Column> columns)
    : NListView(window), m_document(document), m_columns(columns)
{
    setColumnSizingFixed();
    setVisible(false);
}

std::string AllItemsListView::headerText(int column) const
{
    // The range check comes before the cast, so a negative column gives an empty title instead of
    // a huge index.
    return isColumn(column) ? std::string(m_columns[static_cast<std::size_t>(column)].title) : std::string();
}

int AllItemsListView::modelColumnWidth(int column) const
{
    // Scales UI units to the window and drops the fraction: 85 units at a scale of 1.5 give 127.
    // An unknown column gives 0.
    return isColumn(column) ? static_cast<int>(m_columns[static_cast<std::size_t>(column)].width * scaleUIX()) : 0;
}

// The body lives in this source file, so only lists implemented here can use it without an
// explicit instantiation.
template <class T>
std::string AllItemsListView::nameOrNumberText(const T* item, int column) const
{
    if (!item)
        return {};
    return column == 0 ? item->name() : column == 1 ? m_document.printItemNumber(item) : std::string();
}

// Static because it needs no document: the number stays the raw content number instead of the
// printed form.
template <class T>
Variant AllItemsListView::nameOrNumberValue(const T* item, int column)
{
    if (!item)
        return {};
    return column == 0 ? Variant(item->name()) : column == 1 ? Variant(item->contentNumber()) : Variant();
}

// ---- AllWavesListView ------------------------------------------------------------------------

AllWavesListView::AllWavesListView(ui::Window& window, X7_Document& document)
    : AllItemsListView(window, document, {{"Name", 180}, {"Number", 100}, {"Keybanks", 100}, {"Size", 60}})
{
}

// The result can be null, and the cell methods test it before use.
XS_Wave* AllWavesListView::waveAt(int row) const { return m_document.waves.getByIndex(row); }

int AllWavesListView::rows() const { return m_document.waves.nonEmptyCount(); }

std::string AllWavesListView::itemText(int row, int column) const
{
    const XS_Wave* wave = waveAt(row);
    // A missing wave goes to the helper too, which returns an empty text for it, so the switch
    // below can dereference wave. Negative columns also end there as empty.
    if (!wave || column < 2)
        return nameOrNumberText(wave, column);
    switch (column) {
    case 2:
        return std::to_string(wave->data.keybanks.size());
    case 3:
        return PrintMB(wave->totalSize());
    default:
        return {};
    }
}

Variant AllWavesListView::itemValue(int row, int column) const
{
    const XS_Wave* wave = waveAt(row);
    if (!wave || column < 2)
        return nameOrNumberValue(wave, column);
    switch (column) {
    case 2:
        return static_cast<int>(wave->data.keybanks.size());
    // The total stays a number here, so sizes compare by magnitude and not by their printed text.
    case 3:
        return static_cast<unsigned long long>(wave->totalSize());
    default:
        return {};
    }
}

// ---- AllArpsListView -------------------------------------------------------------------------

AllArpsListView::AllArpsListView(ui::Window& window, X7_Document& document)
    : AllItemsListView(window, document, {{"Name", 180}, {"Number", 80}})
{
}

XS_Arp* AllArpsListView::arpAt(int row) const { return m_document.arps.getByIndex(row); }

int AllArpsListView::rows() const { return m_document.arps.nonEmptyCount(); }

std::string AllArpsListView::itemText(int row, int column) const
{
    return nameOrNumberText(arpAt(row), column);
}

Variant AllArpsListView::itemValue(int row, int column) const
{
    return nameOrNumberValue(arpAt(row), column);
}

// ---- AllCurvesListView -----------------------------------------------------------------------

AllCurvesListView::AllCurvesListView(ui::Window& window, X7_Document& document)
    : AllItemsListView(window, document, {{"Name", 180}, {"Number", 80}})
{
}

XS_Curve* AllCurvesListView::curveAt(int row) const { return m_document.curves.getByIndex(row); }

int AllCurvesListView::rows() const { return m_document.curves.nonEmptyCount(); }

std::string AllCurvesListView::itemText(int row, int column) const
{
    return nameOrNumberText(curveAt(row), column);
}

Variant AllCurvesListView::itemValue(int row, int column) const
{
    return nameOrNumberValue(curveAt(row), column);
}

// ---- AllPatchesListView ----------------------------------------------------------------------

AllPatchesListView::AllPatchesListView(ui::Window& window, X7_Document& document, MidiDevice* device)
    : AllItemsListView(window, document, {{"Name", 200}, {"Number", 85}}), MidiDeviceClient(device)
{
}

XS_Perf* AllPatchesListView::patchAt(int row) const { return m_document.perfs.getByIndex(row); }

int AllPatchesListView::rows() const { return m_document.perfs.nonEmptyCount(); }

std::string AllPatchesListView::itemText(int row, int column) const
{
    const XS_Perf* perf = patchAt(row);
    if (!perf)
        return {};
    if (column == 0)
        return perf->name();
    // Only the device can print a patch, so without one the number cell stays blank. The patch
    // itself depends on the document's model.
    if (column == 1 && device())
        return device()->printPatch(perf->patch(m_document.model));
    return {};
}

Variant AllPatchesListView::itemValue(int row, int column) const
{
    const XS_Perf* perf = patchAt(row);
    if (!perf)
        return {};
    if (column == 0)
        return perf->name();
    // Needs no device, so a row keeps its numeric value even while its number text is blank.
    if (column == 1)
        return static_cast<int>(perf->patch(m_document.model).value);
    return {};
}

// ---- AllLivesListView ------------------------------------------------------------------------

AllLivesListView::AllLivesListView(ui::Window& window, X7_Document& document)
    : AllItemsListView(window, document, {{"Name", 180}, {"Number", 80}})
{
}

XS_Live* AllLivesListView::liveAt(int row) const { return m_document.lives.getByIndex(row); }

int AllLivesListView::rows() const { return m_document.lives.nonEmptyCount(); }

std::string AllLivesListView::itemText(int row, int column) const
{
    return nameOrNumberText(liveAt(row), column);
}

Variant AllLivesListView::itemValue(int row, int column) const
{
    return nameOrNumberValue(liveAt(row), column);
}
