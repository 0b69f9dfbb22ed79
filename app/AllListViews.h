#pragma once
// The hidden lists the search dialog reads: every item with data of one kind
// over all banks of the file, banks in the document's order, slots in bank
// order. The rows are derived from the document on every call.
#include "midi/MidiClient.h"
#include "ui/NListView.h"

#include <initializer_list>
#include <string>
#include <vector>

class X7_Document;
class XS_Arp;
class XS_Curve;
class XS_Live;
class XS_Perf;
class XS_Wave;

// What the five lists share: the document, the hidden native list and the
// column titles and widths (UI units).
class AllItemsListView : public NListView
{
public:
    struct Column
    {
        const char* title;
        int width;
    };

    AllItemsListView(ui::Window& window, X7_Document& document, std::initializer_list<Column> columns);

    int columns() const override { return static_cast<int>(m_columns.size()); }
    std::string headerText(int column) const override;
    int modelColumnWidth(int column) const override;

protected:
    bool isColumn(int column) const { return column >= 0 && column < columns(); }
    // The cells every list starts with: column 0 the item's name, column 1
    // its number as the document prints it (text) or its content number
    // (sort value); empty for a missing item and other columns.
    template <class T>
    std::string nameOrNumberText(const T* item, int column) const;
    template <class T>
    static Variant nameOrNumberValue(const T* item, int column);

    X7_Document& m_document;

private:
    std::vector<Column> m_columns;
};

class AllWavesListView : public AllItemsListView
{
public:
    AllWavesListView(ui::Window& window, X7_Document& document);

    XS_Wave* waveAt(int row) const;
    int rows() const override;
    std::string itemText(int row, int column) const override;
    Variant itemValue(int row, int column) const override;
};

class AllArpsListView : public AllItemsListView
{
public:
    AllArpsListView(ui::Window& window, X7_Document& document);

    XS_Arp* arpAt(int row) const;
    int rows() const override;
    std::string itemText(int row, int column) const override;
    Variant itemValue(int row, int column) const override;
};

class AllCurvesListView : public AllItemsListView
{
public:
    AllCurvesListView(ui::Window& window, X7_Document& document);

    XS_Curve* curveAt(int row) const;
    int rows() const override;
    std::string itemText(int row, int column) const override;
    Variant itemValue(int row, int column) const override;
};

class AllPatchesListView : public AllItemsListView, public MidiDeviceClient
{
public:
    AllPatchesListView(ui::Window& window, X7_Document& document, MidiDevice* device);

    XS_Perf* patchAt(int row) const;
    int rows() const override;
    std::string itemText(int row, int column) const override;
    Variant itemValue(int row, int column) const override;
};

class AllLivesListView : public AllItemsListView
{
public:
    AllLivesListView(ui::Window& window, X7_Document& document);

    XS_Live* liveAt(int row) const;
    int rows() const override;
    std::string itemText(int row, int column) const override;
    Variant itemValue(int row, int column) const override;
};
