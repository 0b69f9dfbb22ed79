#include "librarian/VoicesListView.h"

#include "librarian/DependencyOptions.h"
#include "librarian/Library.h"
#include "librarian/LibraryDoc.h"
#include "librarian/LibraryView.h"

VoicesListView::VoicesListView(LibraryView& window, DependencyOptions* options)
    : NListView(window), m_window(window), m_options(options)
{
}

VoicesListView::~VoicesListView() = default;

void VoicesListView::setLibrary(Library* library)
{
    m_library = library;
}

LibraryDoc* VoicesListView::libraryDocument() const
{
    return m_window.libraryDocument();
}

Library* VoicesListView::typePatchGroup() const
{
    return m_library && m_library->type() == Library::TypeGroup ? m_library : nullptr;
}

Library* VoicesListView::bankPatchGroup() const
{
    return m_library && m_library->type() == Library::BankGroup ? m_library : nullptr;
}

PatchDump* VoicesListView::patchDumpAt(int) const
{
    return nullptr;
}

Patch VoicesListView::patchAt(int) const
{
    return Patch();
}

qv::vector<int> VoicesListView::selectedItems(bool) const
{
    return {};
}

qv::vector<PatchDump*> VoicesListView::selectedPatchDumps(bool) const
{
    return {};
}

bool VoicesListView::validPatchSelected() const
{
    return false;
}

bool VoicesListView::validPatchesSelected() const
{
    return false;
}

void VoicesListView::contentsChanged(bool) {}

void VoicesListView::patchInfo() {}

void VoicesListView::navigateDown() {}

void VoicesListView::navigateUp() {}

void VoicesListView::onMouseDown(const MouseEvent&) {}

void VoicesListView::onContextMenu(const MouseEvent&) {}

void VoicesListView::onKeyDown(const KeyEvent& e)
{
    NListView::onKeyDown(e);
}

int VoicesListView::rows() const
{
    return m_library ? m_library->itemCount() : 0;
}

int VoicesListView::columns() const
{
    return m_library ? m_library->columns() : 0;
}

std::string VoicesListView::headerText(int column) const
{
    return m_library ? m_library->headerText(column) : std::string();
}

std::string VoicesListView::itemText(int row, int column) const
{
    return m_library ? m_library->itemText(row, column) : std::string();
}

int VoicesListView::modelColumnWidth(int) const
{
    return 0;
}

std::string VoicesListView::rowMimeData(int row) const
{
    return m_library ? m_library->rowMimeData(row) : std::string();
}

void VoicesListView::onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column)
{
    NListView::onDrawItem(painter, rect, row, column);
}

Color VoicesListView::itemColor(int row, int column) const
{
    return NListView::itemColor(row, column);
}

std::optional<Color> VoicesListView::rowBkColor(int) const
{
    return std::nullopt;
}

int VoicesListView::itemIconIndex(int) const
{
    return -1;
}

std::string VoicesListView::itemTip(int, int) const
{
    return {};
}

bool VoicesListView::enableSort(int column) const
{
    return m_library && m_library->canSort(column);
}

void VoicesListView::openAction() {}

void VoicesListView::onDoubleClick(int, int) {}

bool VoicesListView::isLeaf() const
{
    return m_library && m_library->children.empty();
}

Color VoicesListView::themeTextColor() const
{
    return NListView::itemColor(0, 0);
}

std::string PrintChildren(LibraryDoc*, const std::set<Patch>&, std::string&)
{
    return {};
}

std::string PrintParents(LibraryDoc*, const std::set<Patch>&, std::string&)
{
    return {};
}
