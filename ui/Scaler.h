#pragma once
// What a drawing surface or a window tells about its scale: the UI scale
// (1 for the base size) and the device scale. The metric tables and the line
// width join this interface with the toolkit's geometry.
namespace ui {

class Scaler
{
public:
    virtual ~Scaler() = default;
    virtual float scaleUIX() const = 0;
    virtual float scaleDPI() const = 0;
};

} // namespace ui
