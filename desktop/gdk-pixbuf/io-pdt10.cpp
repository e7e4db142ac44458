// The gdk-pixbuf loader of PDT10 pictures: GTK viewers and the file managers' thumbnailers read
// .pdt files through it. Incremental: the header is checked as soon as its 32 bytes arrive and
// the picture's size is announced then (a caller that only asks for the size stops there); the
// file is gathered into one copy (made once the bytes in could hold the picture's colours at all,
// so a file that declares a huge picture and ends early never has it allocated), and when the
// last byte the header declares has arrived the pixbuf is made and the picture decoded into it.
// A picture with a mask gives RGBA with the mask as alpha, one without gives RGB.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "pdt10_pixels.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

struct Context {
    GdkPixbufModuleSizeFunc size_func = nullptr;
    GdkPixbufModulePreparedFunc prepared_func = nullptr;
    GdkPixbufModuleUpdatedFunc updated_func = nullptr;
    gpointer user_data = nullptr;
    pdt10desktop::BlockAssembler block;
    GdkPixbuf* pixbuf = nullptr;
    bool decoded = false;
    bool failed = false;
};

void setError(GError** error, GdkPixbufError code, const std::string& message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
}

void setBlockError(Context& c, GError** error) {
    const auto p = c.block.problem();
    setError(error,
             p == pdt10desktop::Problem::NotPdt10   ? GDK_PIXBUF_ERROR_UNKNOWN_TYPE
             : p == pdt10desktop::Problem::NoMemory ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                                    : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
             c.block.message());
    c.failed = true;
}

// The header has passed its checks: the size is announced.
bool announce(Context& c, GError** error) {
    gint w = c.block.width();
    gint h = c.block.height();
    if (c.size_func) {
        c.size_func(&w, &h, c.user_data);
        // A size of 0 is how a caller says it wanted the size only.
        if (w == 0 || h == 0) {
            setError(error, GDK_PIXBUF_ERROR_FAILED,
                     "the PDT10 picture was not loaded: its size was all that was asked");
            return false;
        }
    }
    return true;
}

// The whole block is in: the pixbuf is made.
bool prepare(Context& c, GError** error) {
    const bool alpha = c.block.hasMask();
    const std::uint64_t stride = std::uint64_t(c.block.width()) * (alpha ? 4 : 3);
    if (stride > std::uint64_t(INT_MAX) / 2) {
        setError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the PDT10 picture is too wide to be shown");
        return false;
    }
    // Rows are packed to 4 bytes as gdk_pixbuf_new packs them. The pixbuf is made when the whole
    // block is in and is decoded at once, so it need not be cleared first.
    const std::uint64_t rowstride = (stride + 3) & ~std::uint64_t(3);
    const std::uint64_t bytes = rowstride * std::uint64_t(c.block.height());
    guchar* pixels = bytes <= G_MAXSIZE ? static_cast<guchar*>(g_try_malloc(gsize(bytes))) : nullptr;
    if (!pixels) {
        setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                 "not enough memory for a PDT10 picture of " + std::to_string(c.block.width()) + " x " +
                     std::to_string(c.block.height()) + " pixels");
        return false;
    }
    c.pixbuf = gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, alpha, 8, c.block.width(), c.block.height(), int(rowstride),
        [](guchar* p, gpointer) { g_free(p); }, nullptr);
    if (c.prepared_func)
        c.prepared_func(c.pixbuf, nullptr, c.user_data);
    return true;
}

bool decode(Context& c, GError** error) {
    std::string message;
    const auto layout = c.block.hasMask() ? pdt10desktop::Layout::Rgba : pdt10desktop::Layout::Rgb;
    guchar* pixels = gdk_pixbuf_get_pixels(c.pixbuf);
    const std::size_t stride = std::size_t(gdk_pixbuf_get_rowstride(c.pixbuf));
    std::int32_t rows = 0;
    const bool ok = pdt10desktop::decodePixels(c.block.block(), layout, pixels, stride, message, &rows);
    // The pixbuf is not cleared when it is made: the rows a damaged file leaves undecoded are
    // cleared here (black, transparent with a mask), never left as what the memory held before.
    if (!ok)
        std::memset(pixels + std::size_t(rows) * stride, 0, std::size_t(c.block.height() - rows) * stride);
    c.decoded = true;
    if (c.updated_func)
        c.updated_func(c.pixbuf, 0, 0, c.block.width(), c.block.height(), c.user_data);
    if (!ok) {
        setError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, message);
        return false;
    }
    return true;
}

gpointer beginLoad(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                   GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
    auto* c = new (std::nothrow) Context;
    if (!c) {
        setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory to load a PDT10 picture");
        return nullptr;
    }
    c->size_func = size_func;
    c->prepared_func = prepared_func;
    c->updated_func = updated_func;
    c->user_data = user_data;
    return c;
}

gboolean loadIncrement(gpointer context, const guchar* buf, guint size, GError** error) {
    auto& c = *static_cast<Context*>(context);
    if (c.failed)
        return FALSE;
    const bool hadHeader = c.block.headerReady();
    if (!c.block.feed({buf, size})) {
        setBlockError(c, error);
        return FALSE;
    }
    if ((!hadHeader && c.block.headerReady() && !announce(c, error)) ||
        (!c.pixbuf && c.block.complete() && !prepare(c, error))) {
        c.failed = true;
        return FALSE;
    }
    if (c.block.complete() && !c.decoded && !decode(c, error)) {
        c.failed = true;
        return FALSE;
    }
    return TRUE;
}

gboolean stopLoad(gpointer context, GError** error) {
    auto* c = static_cast<Context*>(context);
    bool ok = !c->failed;
    if (ok && !c->decoded) {
        c->block.finish();
        setBlockError(*c, error);
        ok = false;
    }
    if (c->pixbuf)
        g_object_unref(c->pixbuf);
    delete c;
    return ok;
}

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // "PDT10" and three zero bytes at offset 0 ('z': the byte must be zero).
    static GdkPixbufModulePattern signature[] = {
        {const_cast<gchar*>("PDT10xxx"), const_cast<gchar*>("     zzz"), 100},
        {nullptr, nullptr, 0},
    };
    static const gchar* mime_types[] = {"image/x-pdt10", nullptr};
    static const gchar* extensions[] = {"pdt", nullptr};
    info->name = const_cast<gchar*>("pdt10");
    info->signature = signature;
    info->description = const_cast<gchar*>("PDT10 picture");
    info->mime_types = const_cast<gchar**>(mime_types);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("other");
}

} // extern "C"
