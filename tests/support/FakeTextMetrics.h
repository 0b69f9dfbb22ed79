#pragma once
// Fixed text metrics for tests without fonts: at 12 points every character
// is 10 pixels wide and a line is 15 pixels high, both in proportion to the
// size. Header-only; installs itself for the life of the object.
#include "ui/TextMeasure.h"

#include <cmath>
#include <utility>

namespace testsupport {

class FakeTextMetrics
{
public:
    FakeTextMetrics()
    {
        ui::TextMeasureBackend b;
        b.textWidth = [](const ui::Font& f, std::string_view text) {
            return static_cast<float>(text.size()) * 10.0f * static_cast<float>(f.size) / 12.0f;
        };
        b.fontHeight = [](const ui::Font& f) { return static_cast<int>(std::ceil(15.0f * f.size / 12.0f)); };
        b.wrapSize = [](const ui::Font& f, std::string_view text, float) {
            return ui::Size{static_cast<float>(text.size()) * 10.0f * f.size / 12.0f, 15.0f * f.size / 12.0f};
        };
        m_old = ui::SetTextMeasureBackend(std::move(b));
    }
    ~FakeTextMetrics() { ui::SetTextMeasureBackend(std::move(m_old)); }
    FakeTextMetrics(const FakeTextMetrics&) = delete;
    FakeTextMetrics& operator=(const FakeTextMetrics&) = delete;

private:
    ui::TextMeasureBackend m_old;
};

} // namespace testsupport
