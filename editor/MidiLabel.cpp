/*
 * Sizes and draws a fixed caption, either as a header bar or as plain text, with margin() shared
 * by the layout of both.
 */
#include "editor/MidiLabel.h"

#include "editor/Panel.h"
#include "ui/ColorSettings.h"
#include "ui/Painter.h"

MidiLabel::MidiLabel(ui::Window& window, IMidiDeviceClient* client, const LabelInfo& description)
    : MidiCtrl(window, client, description)
{
    ui::Label::setText(info.title);
}

// In headers and horizontal panels a fixed width from the description wins, then dynamicWidth,
// then the text's own width. Elsewhere the text gets a margin on both sides, matching margin(), or
// none when centred.
int MidiLabel::defaultWidth() const
{
    const Panel* p = panel();
    if (info.header || (p != nullptr && p->direction() == ui::Horizontal)) {
        if (info.width >= 1)
            return int(float(info.width) * scaleUIX());
        if (info.dynamicWidth)
            return info.dynamicWidth->value(*this);
        return ui::Label::defaultWidth();
    }
    return ui::Label::defaultWidth() + (info.center ? 0 : 2 * int(scaleUIX()));
}

int MidiLabel::margin() const
{
    if (info.center)
        return 0;
    return info.header ? int(scaleUIX() * 5) : int(scaleUIX());
}

int MidiLabel::accessibilityId() const
{
    return info.title.empty() || info.title == " " ? 0 : 1;
}

void MidiLabel::draw(ui::Painter& painter, ui::Rect rect)
{
    const ColorSettings& theme = colorSettings();
    const float s = scaleUIX();
    if (info.header) {
        theme.drawHeader(painter, rect, std::nullopt);
    } else {
        // Plain captions move down by one scaled unit; the height shrinks equally, so the bottom
        // edge stays put.
        rect.y += float(int(s));
        rect.height -= float(int(s));
    }
    const float c = float(margin());
    ui::Font f = ownFont() ? *ownFont() : font();
    if (info.header || info.bold)
        f = f.weighted(300);
    Color colour;
    if (info.header)
        colour = theme.headerTextColor();
    else if (isOnPanel())
        colour = theme.panelTextColor();
    else
        colour = theme.textColor();
    const bool active = !isGrayed();
    // Greying scales the theme's alpha and rounds to nearest: 255 becomes 96.
    if (!active)
        colour.setAlpha(int(float(colour.alpha()) * 96.0f / 255.0f + 0.5f));
    // Right alignment wins if both flags are set.
    const ui::TextAlign align = info.ralign ? ui::Right : info.center ? ui::HCenter : ui::Left;
    painter.setFont(f);
    theme.drawCaptionText(painter, {rect.x + c, rect.y, rect.width - 2 * c, rect.height}, text(), colour,
                          active && (info.header || info.bold), align, {});
}
