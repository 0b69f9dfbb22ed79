/*
 * Keeps the state of a piano keyboard's keys, lays the keys out, finds the key under a point and
 * paints them. Velocity, selection and data per class live in one array indexed by key number,
 * which fillKey turns into layers of colour. Drawing and hit testing share the same white key
 * stride, so a change to the geometry has to be made in both keyRect and hitTest.
 */
#include "editor/Piano.h"

#include "ui/Painter.h"
#include "ui/Scaler.h"

#include <cmath>

namespace {

// Bit n stands for semitone n of the octave, counted from C. 0xAB5 has bits 0, 2, 4, 5, 7, 9 and
// 11 set, and BlackMask holds the other five.
constexpr int WhiteMask = 0xAB5;
constexpr int BlackMask = 0x54A;
constexpr int WhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};

Color opaque(int r, int g, int b)
{
    Color c;
    c.setRgb(r, g, b);
    return c.setAlpha(255);
}

Color withAlphaScaled(Color c, float f)
{
    return c.setAlpha(int(float(c.alpha()) * f));
}

} // namespace

Piano::Piano(const ui::Scaler& scaler, int first, int last)
    : firstKey(first), lastKey(last), rangeLow(first), rangeHigh(last), m_scaler(scaler)
{
    // In these pairs index 0 is for white keys and 1 for black ones, the index fillKey computes.
    m_colors[0] = opaque(255, 255, 224);
    m_colors[1] = opaque(0, 0, 0);
    m_outOfRange[0] = opaque(206, 206, 206);
    m_outOfRange[1] = opaque(144, 144, 144);
    m_pressed[0] = m_pressed[1] = opaque(240, 192, 128);
    // The selection is translucent, with alpha 36 on white keys and 128 on black ones, so that the
    // colours painted beneath it still show.
    m_selection[0] = withAlphaScaled(opaque(0, 0, 0), 0.14117648f);
    m_selection[1] = withAlphaScaled(opaque(255, 255, 255), 0.5019608f);
}

bool Piano::IsKeyWhite(int key)
{
    return IsKeyValid(key) && ((WhiteMask >> (key % 12)) & 1) != 0;
}

bool Piano::IsKeyBlack(int key)
{
    return IsKeyValid(key) && ((BlackMask >> (key % 12)) & 1) != 0;
}

// ---- Key state

double Piano::keyVelocity(int key) const
{
    return IsKeyValid(key) ? m_keys[size_t(key)].velocity : 0.0;
}

void Piano::setKeyVelocity(int key, MidiValue velocity)
{
    if (IsKeyValid(key))
        m_keys[size_t(key)].velocity = velocity.get();
}

void Piano::resetKeyVelocities()
{
    for (PianoKey& k : m_keys)
        k.velocity = 0;
}

bool Piano::isKeySelected(int key) const
{
    return IsKeyValid(key) && m_keys[size_t(key)].selected;
}

void Piano::selectKey(int key)
{
    if (IsKeyValid(key))
        m_keys[size_t(key)].selected = true;
}

void Piano::unselectKey(int key)
{
    if (IsKeyValid(key))
        m_keys[size_t(key)].selected = false;
}

void Piano::toggleKeySelection(int key)
{
    if (IsKeyValid(key))
        m_keys[size_t(key)].selected = !m_keys[size_t(key)].selected;
}

void Piano::selectAll()
{
    for (PianoKey& k : m_keys)
        k.selected = true;
}

void Piano::clearSelection()
{
    for (PianoKey& k : m_keys)
        k.selected = false;
}

std::vector<int> Piano::selectedKeys() const
{
    std::vector<int> out;
    for (int k = 0; k < 128; ++k)
        if (m_keys[size_t(k)].selected)
            out.push_back(k);
    return out;
}

void Piano::setKeyData(int key, int dataClass, int value)
{
    if (IsKeyValid(key))
        m_keys[size_t(key)].data[dataClass] = value;
}

int Piano::keyData(int key, int dataClass) const
{
    if (!IsKeyValid(key))
        return 0;
    const auto& data = m_keys[size_t(key)].data;
    const auto it = data.find(dataClass);
    return it == data.end() ? 0 : it->second;
}

void Piano::resetKeyData(int dataClass)
{
    // Entries are set to 0 rather than erased. keyData gives 0 either way, and fillKey skips
    // values that are not above 0.
    for (PianoKey& k : m_keys)
        if (auto it = k.data.find(dataClass); it != k.data.end())
            it->second = 0;
}

// ---- Colours

void Piano::setColors(Color white, Color black)
{
    m_colors[0] = white;
    m_colors[1] = black;
}

void Piano::setPressedColors(Color white, Color black)
{
    m_pressed[0] = white;
    m_pressed[1] = black;
}

void Piano::setSelectionColors(Color white, Color black)
{
    m_selection[0] = white;
    m_selection[1] = black;
}

void Piano::setDataColors(int dataClass, Color white, Color black)
{
    if (dataClass < 0)
        return;
    // Classes skipped by the growth get default colours: setting class 3 first also creates 0 to
    // 2.
    if (m_dataColors.size() < size_t(dataClass) + 1)
        m_dataColors.resize(size_t(dataClass) + 1, {opaque(255, 255, 224), opaque(0, 0, 0)});
    m_dataColors[size_t(dataClass)] = {white, black};
}

std::pair<Color, Color> Piano::dataColors(int dataClass) const
{
    if (dataClass < 0 || size_t(dataClass) >= m_dataColors.size())
        return {};
    return m_dataColors[size_t(dataClass)];
}

// ---- Geometry

int Piano::whiteKeyWidth() const
{
    return whiteWidth.value(m_scaler);
}

int Piano::pianoWidth() const
{
    const int stride = whiteKeyWidth() + keyGap;
    int w = 0;
    for (int k = firstKey; k <= lastKey; ++k)
        if (IsKeyWhite(k))
            w += stride;
    // The stride counts a gap after every white key, but the last one has none.
    return w - keyGap;
}

int Piano::blackWidth() const
{
    return 2 * whiteKeyWidth() / 3 + keyGap;
}

float Piano::keyHeight(int key, float height) const
{
    return IsKeyBlack(key) ? height * blackHeight : height;
}

int Piano::whiteIndex(int key)
{
    int s = key % 12;
    if (s < 0)
        s += 12;
    int i = 0;
    // Finds the last white semitone not above s, so a black key maps to the white key on its left:
    // semitone 6 gives index 3, which is semitone 5.
    while (i < 6 && WhiteSemitones[i + 1] <= s)
        ++i;
    return i;
}

int Piano::keyIndex(int whiteKey)
{
    int i = whiteKey % 7;
    if (i < 0)
        i += 7;
    return WhiteSemitones[i];
}

int Piano::keyToWhiteKey(int key)
{
    return 7 * (key / 12) + whiteIndex(key);
}

int Piano::whiteKeyToKey(int whiteKey)
{
    // White key 35 is 5 octaves and index 0, so key 60. White key 75 would be 120 + 9 = 129, past
    // the last key, and gives -1.
    const int key = 12 * (whiteKey / 7) + keyIndex(whiteKey);
    return key >= 128 ? -1 : key;
}

int Piano::whitePos(int key) const
{
    // Octaves are counted from firstKey but the index within the octave from C, so the two agree
    // when firstKey is a multiple of 12. With firstKey 24, key 41 lies 7 + 3 = 10 strides in.
    return (whiteKeyWidth() + keyGap) * (7 * ((key - firstKey) / 12) + whiteIndex(key));
}

int Piano::blackKeyOffset(int key)
{
    // The second modulo brings negative keys into 0 to 11 as well.
    switch (((key % 12) + 12) % 12) {
    case 1:
    case 6:
        return -1;
    case 3:
    case 10:
        return 1;
    default:
        return 0;
    }
}

ui::Rect Piano::keyRect(ui::Rect area, int key) const
{
    if (!IsKeyValid(key))
        return {};
    const int ww = whiteKeyWidth();
    if (IsKeyWhite(key))
        return {area.x + float(whitePos(key)), area.y, float(ww), area.height};
    const float xw = area.x + float(whitePos(key - 1));
    // The black key straddles the right edge of the white key before it. With a white width of 12
    // it starts 12 - 9 / 2 = 8 pixels into that key.
    const float left = xw + float(ww - (2 * ww / 3 + 1) / 2);
    return {left, area.y, float(blackWidth()), float(int(area.height * blackHeight))};
}

int Piano::hitTest(ui::Rect area, ui::Point point) const
{
    const int ww = whiteKeyWidth();
    const int stride = ww + keyGap;
    // Adding about half a gap makes the right part of a gap count for the key on its right; the
    // rest stays with the key on its left.
    const int x = int(std::floor(float(keyGap + 1) / 2.0f) + point.x - area.x);
    const int y = int(point.y - area.y);
    if (x < 0 || y < 0 || stride <= 0)
        return -1;
    const int w = x / stride, r = x % stride;
    int key = 12 * (w / 7) + keyIndex(w % 7);
    if (key >= 128)
        return -1;
    key += firstKey;
    // In the upper part black keys take both ends of a white key's slot. With width 12 and gap 1,
    // half is 4 and the stride 13, so offsets 0 to 4 go left and 9 to 12 go right. Where the
    // neighbour is white, as between E and F, the key stays. After a step left, key + 1 is white
    // again, so the second test cannot undo it.
    if (y < int(area.height * blackHeight)) {
        const int half = (2 * ww / 3 + keyGap) / 2;
        if (r <= half && IsKeyBlack(key - 1))
            key -= 1;
        if (r >= stride - half && IsKeyBlack(key + 1))
            key += 1;
    }
    // Keys outside rangeLow to rangeHigh are still drawn but cannot be hit.
    return key >= rangeLow && key <= rangeHigh && IsKeyValid(key) ? key : -1;
}

// ---- Drawing

void Piano::fillKey(ui::Painter& painter, ui::Rect area, int key) const
{
    const int c = IsKeyBlack(key) ? 1 : 0;
    const ui::Rect r = keyRect(area, key);
    // Keys outside the playable range get a flat colour and show no data, velocity or selection.
    if (key < rangeLow || key > rangeHigh) {
        painter.fillRect(r, m_outOfRange[c]);
        return;
    }
    // Later fills cover earlier ones: base colour, data classes in ascending order, pressed, then
    // selection. With opaque colours the highest class with a value above 0 is the one seen.
    painter.fillRect(r, m_colors[c]);
    const PianoKey& k = m_keys[size_t(key)];
    if (!k.data.empty())
        for (size_t dc = 0; dc < m_dataColors.size(); ++dc) {
            const auto it = k.data.find(int(dc));
            if (it != k.data.end() && it->second > 0)
                painter.fillRect(r, c ? m_dataColors[dc].second : m_dataColors[dc].first);
        }
    if (k.velocity > 0)
        painter.fillRect(r, m_pressed[c]);
    if (k.selected)
        painter.fillRect(r, m_selection[c]);
}

void Piano::draw(ui::Painter& painter, ui::Rect area) const
{
    // White keys go first because the black ones overlap them. Limiting the loop to 0 to 127
    // matters, since fillKey indexes the key array without a check.
    for (int pass = 0; pass < 2; ++pass)
        for (int key = std::max(firstKey, 0); key <= std::min(lastKey, 127); ++key)
            if (IsKeyBlack(key) == (pass == 1))
                fillKey(painter, area, key);
}
