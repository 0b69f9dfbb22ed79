/*
 * Turns text and numbers from a device description into the stored fields of control descriptions.
 * The functions are independent of each other and change just the object they are called on.
 */
#include "editor/CommonInfo.h"

#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"

int DescriptionSizeToUnits(int value)
{
    // Single precision on purpose: 1.18f lies a little below 1.18, so 100
    // gives 117 as the descriptions were laid out with.
    return static_cast<int>(static_cast<float>(value) * 1.18f);
}

bool LaunchInfo::setSectionValue(int value)
{
    // Repacks two 7-bit halves as bytes: 133 splits into 1 and 5 and gives 261, written "261" or
    // "0105".
    const int v = ((value >> 7) & 0x7F) * 256 + (value & 0x7F);
    std::string text;
    if (subsection == "dec")
        text = qv::itos(v);
    else if (subsection == "hex")
        text = qv::sprintf("%04X", v);
    if (text == sectionValue)
        return false;
    sectionValue = std::move(text);
    return true;
}

void CommonInfo::setKey(std::string_view text)
{
    key = std::string(text);
    if (text.empty())
        keyCode = 0;
    else if (text.front() == 'F')
        keyCode = 0x0100002F + StringToIntBase(text.substr(1), 10, 0);
    else
        keyCode = static_cast<signed char>(text.front());
}

void CommonInfo::settleRuleValues()
{
    if (!enable.empty() && enable_values.empty())
        enable_values.push_back(1);
    if (!show.empty() && show_values.empty())
        show_values.push_back(1);
}

void DrawbarInfo::setDrawbarValues(std::string_view text)
{
    // Clearing first leaves unlisted drawbars at 0: "8;6;4" fills three and six stay 0. Pieces
    // after the ninth are ignored.
    drawbar_values.fill(0);
    std::size_t k = 0;
    qx<char>::for_each_token_impl(text, ';', [&](std::string_view piece) {
        if (k < drawbar_values.size()) {
            std::string item(piece);
            qx<char>::trim(item);
            drawbar_values[k++] = StringToIntBase(item, 10, 0);
        }
    });
}
