// The columns of a list's table: their header titles in the header font,
// widths that never go below a header's, sort indicators, clicks on a
// header and widths the user drags.
#include "platform/NListViewGtkPrivate.h"

#include "platform/Fonts.h"
#include "ui/Application.h"

#include <algorithm>

GtkWidget* ListGtk::headerLabel(const char* title)
{
    GtkWidget* label = gtk_label_new(title);
    setHeaderFont(label);
    gtk_widget_show(label);
    return label;
}

void ListGtk::setHeaderFont(GtkWidget* label)
{
    if (!GTK_IS_LABEL(label))
        return;
    // The application font a little smaller, at the size the lists' own
    // texts are measured and drawn in (a point a pixel at scale 1).
    const Application* app = Application::instance();
    const ui::Font font = (app ? app->font() : ui::Font()).adjustedf(0.95f);
    ui::FontDescription d = ui::to_ns(font);
    pango_font_description_set_absolute_size(d.get(), std::max(1, font.size) * PANGO_SCALE);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_desc_new(d.get()));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
}

int ListGtk::headerWidth(GtkTreeViewColumn* c) const
{
    if (m_gone || !gtk_tree_view_get_headers_visible(tree()))
        return 0;
    GtkWidget* button = gtk_tree_view_column_get_button(c);
    int least = 0, natural = 0;
    if (button)
        gtk_widget_get_preferred_width(button, &least, &natural);
    return natural;
}

void ListGtk::fitHeaders()
{
    if (m_gone)
        return;
    // A column is never narrower than its header's title (and sort arrow);
    // the list's own widths follow, and a stretching column gives way.
    bool grown = false;
    for (size_t i = 0; i < m_cols.size(); ++i) {
        setHeaderFont(gtk_tree_view_column_get_widget(m_cols[i]));
        const int least = headerWidth(m_cols[i]);
        gtk_tree_view_column_set_min_width(m_cols[i], least > 0 ? least : -1);
        grown |= i < m_widths.size() && m_widths[i] > 0 && m_widths[i] < least;
    }
    if (grown && !m_building)
        list().resizeColumns(static_cast<int>(viewSize().width));
}

void ListGtk::setColumnWidth(int column, int width)
{
    if (m_gone)
        return NListViewPrivate::setColumnWidth(column, width);
    if (column < 0 || column >= static_cast<int>(m_cols.size()))
        return;
    GtkTreeViewColumn* c = m_cols[static_cast<std::size_t>(column)];
    if (width > 0)
        width = std::max(width, headerWidth(c));
    m_widths[static_cast<std::size_t>(column)] = width;
    const bool building = m_building;
    m_building = true;
    gtk_tree_view_column_set_visible(c, width != 0);
    if (width != 0)
        gtk_tree_view_column_set_fixed_width(c, width);
    m_building = building;
}

void ListGtk::setSortIndicator(int column, std::optional<qv::SortDir> dir)
{
    if (m_gone)
        return;
    if (column < 0 || column >= static_cast<int>(m_cols.size()))
        return;
    GtkTreeViewColumn* c = m_cols[static_cast<std::size_t>(column)];
    gtk_tree_view_column_set_sort_indicator(c, dir.has_value());
    if (dir)
        gtk_tree_view_column_set_sort_order(c, *dir == qv::SortDir::Ascending ? GTK_SORT_ASCENDING
                                                                              : GTK_SORT_DESCENDING);
    fitHeaders();
}

int ListGtk::headerHeight() const
{
    if (m_gone)
        return 0;
    if (!gtk_tree_view_get_headers_visible(tree()))
        return 0;
    for (GtkTreeViewColumn* c : m_cols)
        if (gtk_tree_view_column_get_visible(c))
            if (GtkWidget* b = gtk_tree_view_column_get_button(c)) {
                const int h = gtk_widget_get_allocated_height(b);
                if (h > 1)
                    return h;
            }
    return m_wantedHeader;
}

void ListGtk::onColumnClicked(GtkTreeViewColumn* c, ListGtk* self)
{
    NListView& l = self->list();
    l.setFocused();
    l.onColumnClicked(columnIndex(c));
}

void ListGtk::onColumnWidth(GtkTreeViewColumn* c, GParamSpec*, ListGtk* self)
{
    // Only a width the user dragged on the header is the column's.
    if (self->m_building || !self->m_headerPressed || !gtk_tree_view_column_get_visible(c))
        return;
    const int i = columnIndex(c);
    const int w = gtk_tree_view_column_get_width(c);
    if (i < 0 || i >= static_cast<int>(self->m_widths.size()) || w <= 0)
        return;
    self->m_widths[static_cast<std::size_t>(i)] = w;
    self->list().storeColumnSizes();
}

