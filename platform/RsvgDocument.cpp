/*
 * Loads an SVG from a path or from memory into one librsvg handle and draws it through a temporary
 * cairo surface into an RGBA byte vector. Both loaders first drop the previous document, then pass
 * librsvg's result to finish, which decides success and works out the size. Rendering leaves the
 * handle in place, so one loaded document can be drawn at several sizes.
 */
#include "platform/RsvgDocument.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace ui {

namespace {

class RsvgDocumentPrivate : public SVG_DocumentPrivate
{
public:
    ~RsvgDocumentPrivate() override { clear(); }

    bool loadFile(const std::string& path) override
    {
        clear();
        GError* error = nullptr;
        m_handle = rsvg_handle_new_from_file(path.c_str(), &error);
        return finish(error);
    }

    bool loadData(std::span<const unsigned char> bytes) override
    {
        clear();
        // Tested after clear, so empty input still unloads the previous document.
        if (bytes.empty())
            return false;
        GError* error = nullptr;
        m_handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
        return finish(error);
    }

    Size size() const override { return m_size; }

    bool renderRGBA(int width, int height, std::vector<unsigned char>& rgba) override
    {
        if (!m_handle || width < 1 || height < 1)
            return false;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            // On failure cairo returns an error surface, not null, and it is released like any
            // other.
            cairo_surface_destroy(surface);
            return false;
        }
        cairo_t* cr = cairo_create(surface);
        // The viewport covers the whole surface, so the drawing is scaled to the requested pixels
        // whatever its intrinsic size.
        const RsvgRectangle viewport{0, 0, double(width), double(height)};
        GError* error = nullptr;
        const bool ok = rsvg_handle_render_document(m_handle, cr, &viewport, &error);
        if (error)
            g_error_free(error);
        cairo_destroy(cr);
        // Cairo may still hold pending drawing, so it is flushed before the pixels are read
        // directly.
        cairo_surface_flush(surface);
        if (ok)
            unpremultiply(surface, width, height, rgba);
        cairo_surface_destroy(surface);
        return ok;
    }

private:
    void clear()
    {
        if (m_handle)
            g_object_unref(m_handle);
        m_handle = nullptr;
        m_size = {};
    }

    // Takes over the error and frees it; the handle alone decides whether loading succeeded.
    bool finish(GError* error)
    {
        if (error)
            g_error_free(error);
        if (!m_handle)
            return false;
        double w = 0, h = 0;
        if (rsvg_handle_get_intrinsic_size_in_pixels(m_handle, &w, &h)) {
            m_size = {float(w), float(h)};
        } else {
            gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
            RsvgLength width{}, height{};
            RsvgRectangle viewBox{};
            rsvg_handle_get_intrinsic_dimensions(m_handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                                 &viewBox);
            // Without a width and height in fixed units, the viewBox gives the size: "0 0 24 16"
            // means 24 by 16. With no viewBox either, loading succeeds and the size stays as clear
            // left it.
            if (hasViewBox)
                m_size = {float(viewBox.width), float(viewBox.height)};
        }
        return true;
    }

    // Premultiplied native-endian ARGB words to straight RGBA bytes.
    static void unpremultiply(cairo_surface_t* surface, int width, int height, std::vector<unsigned char>& rgba)
    {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        rgba.resize(size_t(width) * size_t(height) * 4);
        unsigned char* out = rgba.data();
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = data + size_t(y) * size_t(stride);
            for (int x = 0; x < width; ++x, out += 4) {
                std::uint32_t p;
                std::memcpy(&p, row + size_t(x) * 4, 4);
                const unsigned a = p >> 24;
                // A fully transparent pixel carries no colour, and dividing by its alpha would be
                // a division by zero.
                if (a == 0) {
                    out[0] = out[1] = out[2] = out[3] = 0;
                    continue;
                }
                const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Adding a / 2 rounds to nearest: red 64 at alpha 128 gives (16320 + 64) / 128 =
                // 128. The cap keeps a channel larger than its alpha from wrapping in the byte.
                out[0] = static_cast<unsigned char>(std::min(255u, (r * 255 + a / 2) / a));
                out[1] = static_cast<unsigned char>(std::min(255u, (g * 255 + a / 2) / a));
                out[2] = static_cast<unsigned char>(std::min(255u, (b * 255 + a / 2) / a));
                out[3] = static_cast<unsigned char>(a);
            }
        }
    }

    RsvgHandle* m_handle = nullptr;
    Size m_size;
};

} // namespace

std::unique_ptr<SVG_DocumentPrivate> CreateRsvgDocument() { return std::make_unique<RsvgDocumentPrivate>(); }

void InstallSVGBackend() { SVG_Document::setBackend(CreateRsvgDocument); }

} // namespace ui
