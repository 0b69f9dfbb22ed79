#include "ui/NWidget.h"

#include "ui/Window.h"

namespace ui {

float NWidget::scaleUIX() const { return m_window->scaleUIX(); }
float NWidget::scaleDPI() const { return m_window->scaleDPI(); }

} // namespace ui
