// Fuzz target for the PDT10 gdk-pixbuf loader: its module entry points as gdk-pixbuf calls them,
// the input handed over whole and in pieces of two other sizes, each piece a heap copy of just
// its bytes (so a sanitizer sees any read past it). The raw input goes in as it stands and, so
// that mutations reach the decoder instead of stopping at the length check, once more with
// file_size set to the input's length. Every run must end in a picture of the header's size or
// in a GdkPixbufError with a message, and every way of cutting the input must end the same way
// with the same pixels.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" void fill_vtable(GdkPixbufModule* module);
extern "C" void fill_info(GdkPixbufFormat* info);

namespace {

struct Outcome {
    bool ok = false;
    int width = -1, height = -1; // as announced
    int prepared = 0;
    int updated = 0;
    GdkPixbuf* pixbuf = nullptr; // as prepared, kept for the comparison
    std::string pixels;
};

Outcome load(const std::vector<std::uint8_t>& input, std::size_t piece) {
    GdkPixbufModule module{};
    fill_vtable(&module);
    Outcome o;
    GError* error = nullptr;
    auto size = +[](gint* w, gint* h, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->width = *w;
        out->height = *h;
    };
    auto prepared = +[](GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        ++out->prepared;
        out->pixbuf = static_cast<GdkPixbuf*>(g_object_ref(pixbuf));
    };
    auto updated = +[](GdkPixbuf* pixbuf, int x, int y, int w, int h, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        FUZZ_REQUIRE(pixbuf == out->pixbuf);
        FUZZ_REQUIRE(x >= 0 && y >= 0 && x + w <= gdk_pixbuf_get_width(pixbuf) &&
                     y + h <= gdk_pixbuf_get_height(pixbuf));
        ++out->updated;
    };
    gpointer context = module.begin_load(size, prepared, updated, &o, &error);
    FUZZ_REQUIRE(context != nullptr && error == nullptr);
    bool going = true;
    for (std::size_t at = 0; going && at < input.size(); at += piece) {
        const std::size_t n = std::min(piece, input.size() - at);
        std::vector<std::uint8_t> copy(input.begin() + at, input.begin() + at + n);
        going = module.load_increment(context, copy.data(), guint(n), &error);
        FUZZ_REQUIRE(going == (error == nullptr));
    }
    if (going) {
        o.ok = module.stop_load(context, &error);
    } else {
        GError* again = nullptr;
        FUZZ_REQUIRE(!module.stop_load(context, &again)); // a failed load stays failed
        if (again)
            g_error_free(again);
    }
    if (o.ok) {
        FUZZ_REQUIRE(error == nullptr && o.pixbuf && o.prepared == 1 && o.updated >= 1);
        FUZZ_REQUIRE(gdk_pixbuf_get_width(o.pixbuf) == o.width && gdk_pixbuf_get_height(o.pixbuf) == o.height);
        const int n = gdk_pixbuf_get_n_channels(o.pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(o.pixbuf);
        const guchar* px = gdk_pixbuf_read_pixels(o.pixbuf);
        for (int y = 0; y < o.height; ++y)
            o.pixels.append(reinterpret_cast<const char*>(px) + std::size_t(y) * stride, std::size_t(o.width) * n);
    } else {
        FUZZ_REQUIRE(error != nullptr && error->domain == GDK_PIXBUF_ERROR && error->message && error->message[0] != 0);
        g_error_free(error);
    }
    if (o.pixbuf)
        g_object_unref(o.pixbuf);
    o.pixbuf = nullptr;
    return o;
}

void loadEveryWay(const std::vector<std::uint8_t>& input) {
    const Outcome whole = load(input, input.size() ? input.size() : 1);
    const std::size_t small = 1 + (input.size() > 20 ? input[20] % 61 : 0);
    for (const std::size_t piece : {small, std::size_t(4096)}) {
        const Outcome o = load(input, piece);
        FUZZ_REQUIRE(o.ok == whole.ok);
        FUZZ_REQUIRE(o.pixels == whole.pixels);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> input(data, data + size);
    loadEveryWay(input);
    if (size >= 32) {
        const std::uint32_t len = static_cast<std::uint32_t>(size);
        std::memcpy(&input[8], &len, 4); // little-endian hosts only, as the fuzzers run
        loadEveryWay(input);
    }
    GdkPixbufFormat info{};
    fill_info(&info);
    FUZZ_REQUIRE(info.name && std::strcmp(info.name, "pdt10") == 0);
    return 0;
}
