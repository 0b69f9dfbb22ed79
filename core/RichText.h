#pragma once
// RichText: a small formatted-text model, a sequence of runs ("blocks"), each
// with its own text, optional colour, bold and underline flags and an optional
// link target. There is no markup: callers build the sequence with addText,
// addColorText and addLink. A plain value type, free of toolkit code, so that
// engine code (MIDI monitor texts) can build rich texts that views show later.
#include "core/Color.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class RichText
{
public:
    struct Block
    {
        // Called when the block is drawn; empty means the theme's text colour.
        std::function<Color()> color;
        bool bold = false;
        bool underline = false;
        // The link target; empty for text that is not a link.
        std::string link;
        std::string text;
    };

    // Appends a block without colour and link.
    void addText(std::string text, bool bold, bool underline)
    {
        m_blocks.push_back(Block{{}, bold, underline, {}, std::move(text)});
    }
    // Appends a block drawn in the colour that `color` returns.
    void addColorText(std::string text, std::function<Color()> color, bool bold, bool underline)
    {
        m_blocks.push_back(Block{std::move(color), bold, underline, {}, std::move(text)});
    }
    // Appends an underlined link block in the link colour RGB (0, 102, 204).
    void addLink(std::string text, std::string link)
    {
        m_blocks.push_back(Block{[] { return Color().setRgb(0, 102, 204).setAlpha(255); }, false, true,
                                 std::move(link), std::move(text)});
    }
    void clear() { m_blocks.clear(); }

    const std::vector<Block>& blocks() const { return m_blocks; }
    std::size_t size() const { return m_blocks.size(); }
    bool empty() const { return m_blocks.empty(); }
    const Block& operator[](std::size_t i) const { return m_blocks[i]; }

private:
    std::vector<Block> m_blocks;
};
