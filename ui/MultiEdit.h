#pragma once
// A drawn one-line edit of numeric fields with fixed text between them,
// laid out from a mask ("##/##/####": one field per run of "#"). It moves
// between fields, steps values, takes typed digits (committed 750 ms after
// the last one, or earlier as ui::TypedEntry says) and reports every change
// as (field index, value).
#include "core/Vector.h"
#include "ui/TypedEntry.h"
#include "ui/Widget.h"

#include <string>
#include <string_view>
#include <variant>

namespace ui {

class MultiEdit : public Widget
{
public:
    struct Item
    {
        int digits = 0;
        bool padded = false;
        // -1: no limit.
        int minimum = -1;
        int maximum = -1;
        // -1: no value.
        int value = -1;
        // The field's x as last painted.
        int left = 0;
    };

    explicit MultiEdit(Window& window);
    ~MultiEdit() override;

    void setMask(std::string_view mask);
    // Field accessors; the field index is valid.
    void setRange(int field, int min, int max);
    void setPadded(int field, bool padded);
    void setNumber(int field, int value);
    int getNumber(int field) const;
    // Commits a pending entry, then makes the field current.
    void setCurrentIndex(int field);
    int currentIndex() const { return m_current; }
    Item& currentItem() { return m_fields[static_cast<std::size_t>(m_current)]; }
    // Sets the current field's value and reports it.
    void changeValue(int value);
    // Makes the last field whose left edge lies left of x current (after
    // committing a pending entry); false when x lies left of every field.
    bool selectItemByPosition(int x);
    // Drops the digits typed so far without committing them.
    void dropTyping();

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const Item& field(int i) const { return m_fields[static_cast<std::size_t>(i)]; }
    const qv::vector<std::variant<std::string, int>>& parts() const { return m_parts; }
    const std::string& typedText() const { return m_entry.text(); }
    // The text a field shows now.
    std::string fieldText(int field) const;

    void onMouseDown(const MouseEvent& e) override;
    void onMouseWheel(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    void onChar(const CharEvent& e) override;
    void onKillFocus() override { m_entry.commit(); }
    void finishTyping(bool apply) override { m_entry.finish(apply); }
    void draw(Painter& painter, Rect rect) override;
    int accessibilityId() const override { return 3; }

    // (field index, value) after every change.
    qv::signal<int, int> valueChanged;

private:
    // The commit of the typed text: the typed number becomes the current
    // field's value when it lies in the field's range.
    void applyTyped(const std::string& typed);
    void step(int delta);

    qv::vector<std::variant<std::string, int>> m_parts;
    qv::vector<Item> m_fields;
    int m_current = 0;
    TypedEntry m_entry{*this, [this](const std::string& typed) { applyTyped(typed); }};
};

} // namespace ui
