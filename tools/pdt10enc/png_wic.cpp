// PNG input through the Windows Imaging Component (windowscodecs.dll, part of every Windows), to
// the same 8-bit RGB or RGBA that libpng gives on Linux, so both builds write the same PDT10:
//   - whether the result has alpha comes from the file itself (colour type with alpha, or a tRNS
//     chunk), read here from the chunks, not from the pixel format a decoder chooses;
//   - 16-bit samples are taken as 16 bits and cut to their high byte here (a converter to 8 bits
//     may round instead, which changes bytes);
//   - a tRNS colour key of a grey or RGB file is applied here, at the file's own bit depth (a
//     decoder may ignore it; applying it again where it did not is harmless);
//   - palette (with its tRNS alpha) and grey below 16 bits go through the converter to 32-bit
//     BGRA, which expands them as libpng does.
// No gamma or colour profile is applied, as on Linux.
#include "image_files.h"

#include <wincodec.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace pdt10enc {

namespace {

// What the chunks say: the header's fields and the tRNS chunk, if any.
struct PngFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colourType = 0;
    bool hasTrns = false;
    std::vector<std::uint8_t> trns;
};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Reads IHDR and looks for tRNS before the first IDAT; every length is checked against the file.
bool readFacts(const std::vector<std::uint8_t>& f, PngFacts& facts, std::string& error) {
    std::size_t pos = 8;
    bool first = true;
    while (true) {
        if (f.size() - pos < 12) {
            error = "the PNG file ends early";
            return false;
        }
        const std::uint32_t length = be32(&f[pos]);
        const std::uint8_t* type = &f[pos + 4];
        if (length > f.size() - pos - 12) {
            error = "the PNG file ends early";
            return false;
        }
        const std::uint8_t* data = &f[pos + 8];
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
                error = "the PNG file is damaged";
                return false;
            }
            facts.width = be32(data);
            facts.height = be32(data + 4);
            facts.depth = data[8];
            facts.colourType = data[9];
            first = false;
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            facts.hasTrns = true;
            facts.trns.assign(data, data + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
            return true;
        }
        pos += 12 + std::size_t(length);
    }
}

template <class T> class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (m_p)
            m_p->Release();
    }
    T** out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }

private:
    T* m_p = nullptr;
};

// COM for this thread for as long as the decode takes (a thread that already has it keeps it).
class ComScope {
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

private:
    HRESULT m_hr;
};

std::string failure(const char* what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return std::string(what) + " (imaging component error " + code + ")";
}

// Copies the frame (or the converter over it) as rows of `bytesPerPixel` into `out`.
HRESULT copyRows(IWICBitmapSource* source, std::uint32_t width, std::uint32_t height, std::size_t bytesPerPixel,
                 std::vector<std::uint8_t>& out) {
    const std::uint64_t stride = std::uint64_t(width) * bytesPerPixel;
    const std::uint64_t total = stride * height;
    if (stride > 0xFFFFFFFFu || total > 0xFFFFFFFFu)
        return E_OUTOFMEMORY;
    out.resize(static_cast<std::size_t>(total));
    return source->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total), out.data());
}

bool sameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

std::optional<Image> decodePng(const std::vector<std::uint8_t>& f, std::string& error) {
    PngFacts facts;
    if (!readFacts(f, facts, error))
        return std::nullopt;
    if (facts.width == 0 || facts.height == 0) {
        error = "the PNG file is damaged";
        return std::nullopt;
    }
    if (std::uint64_t(facts.width) * facts.height > kMaxPixels) {
        error = "the picture is too large";
        return std::nullopt;
    }
    if (f.size() > 0xFFFFFFFFu) {
        error = "the PNG file is too large";
        return std::nullopt;
    }
    const bool keyed = facts.hasTrns && (facts.colourType == 0 || facts.colourType == 2);
    const bool alpha = facts.colourType == 4 || facts.colourType == 6 || facts.hasTrns;

    ComScope com;
    Com<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) {
        error = failure("the Windows imaging component is not available", hr);
        return std::nullopt;
    }
    Com<IWICStream> stream;
    Com<IWICBitmapDecoder> decoder;
    Com<IWICBitmapFrameDecode> frame;
    // The stream only reads the bytes.
    if (FAILED(hr = factory->CreateStream(stream.out())) ||
        FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(f.data()), static_cast<DWORD>(f.size()))) ||
        FAILED(hr = factory->CreateDecoderFromStream(stream.get(), &GUID_ContainerFormatPng,
                                                     WICDecodeMetadataCacheOnDemand, decoder.out())) ||
        FAILED(hr = decoder->GetFrame(0, frame.out()))) {
        error = failure("the PNG file is damaged", hr);
        return std::nullopt;
    }
    UINT width = 0, height = 0;
    WICPixelFormatGUID native{};
    if (FAILED(hr = frame->GetSize(&width, &height)) || FAILED(hr = frame->GetPixelFormat(&native))) {
        error = failure("the PNG file is damaged", hr);
        return std::nullopt;
    }
    if (width != facts.width || height != facts.height) {
        error = "the PNG file is damaged";
        return std::nullopt;
    }

    Image img;
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.channels = alpha ? 4 : 3;
    const std::size_t count = std::size_t(width) * height;
    img.pixels.resize(count * img.channels);
    std::vector<std::uint8_t> raw;

    if (facts.depth == 16) {
        // 16 bits a sample, little-endian in WIC's buffers: the decoder's own format where it is
        // one of these, else a conversion to 64-bit RGBA (no precision is lost either way).
        std::size_t samples = 4;
        IWICBitmapSource* source = frame.get();
        Com<IWICFormatConverter> converter;
        if (sameGuid(native, GUID_WICPixelFormat16bppGray))
            samples = 1;
        else if (sameGuid(native, GUID_WICPixelFormat48bppRGB))
            samples = 3;
        else if (!sameGuid(native, GUID_WICPixelFormat64bppRGBA)) {
            if (FAILED(hr = factory->CreateFormatConverter(converter.out())) ||
                FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat64bppRGBA, WICBitmapDitherTypeNone,
                                                  nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
                error = failure("the 16-bit PNG file cannot be converted", hr);
                return std::nullopt;
            }
            source = converter.get();
        }
        if (FAILED(hr = copyRows(source, width, height, samples * 2, raw))) {
            error = failure("the PNG file is damaged", hr);
            return std::nullopt;
        }
        std::uint16_t key[3] = {0, 0, 0};
        if (keyed && facts.colourType == 0 && facts.trns.size() >= 2)
            key[0] = key[1] = key[2] = std::uint16_t(facts.trns[0] << 8 | facts.trns[1]);
        else if (keyed && facts.trns.size() >= 6)
            for (int c = 0; c < 3; ++c)
                key[c] = std::uint16_t(facts.trns[2 * c] << 8 | facts.trns[2 * c + 1]);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* s = &raw[i * samples * 2];
            auto sample = [&](std::size_t k) { return std::uint16_t(s[2 * k] | s[2 * k + 1] << 8); };
            std::uint16_t rgb[3];
            for (std::size_t c = 0; c < 3; ++c)
                rgb[c] = sample(samples == 1 ? 0 : c);
            std::uint8_t* d = &img.pixels[i * img.channels];
            for (int c = 0; c < 3; ++c)
                d[c] = std::uint8_t(rgb[c] >> 8);
            if (alpha) {
                d[3] = samples == 4 ? std::uint8_t(sample(3) >> 8) : 255;
                if (keyed && rgb[0] == key[0] && rgb[1] == key[1] && rgb[2] == key[2])
                    d[3] = 0;
            }
        }
        return img;
    }

    Com<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(converter.out())) ||
        FAILED(hr = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                          0.0, WICBitmapPaletteTypeCustom))) {
        error = failure("the PNG file cannot be converted", hr);
        return std::nullopt;
    }
    if (FAILED(hr = copyRows(converter.get(), width, height, 4, raw))) {
        error = failure("the PNG file is damaged", hr);
        return std::nullopt;
    }
    // A grey key is stored at the file's depth (1, 2, 4 or 8 bits); expanded samples are scaled
    // to 8 bits by repeating their bits, which multiplies by 255 / (2^depth - 1).
    std::uint8_t key[3] = {0, 0, 0};
    if (keyed && facts.colourType == 0 && facts.trns.size() >= 2 && facts.depth >= 1 && facts.depth <= 8) {
        const unsigned maxValue = (1u << facts.depth) - 1;
        const unsigned value = (unsigned(facts.trns[0]) << 8 | facts.trns[1]) & maxValue;
        key[0] = key[1] = key[2] = std::uint8_t(value * (255 / maxValue));
    } else if (keyed && facts.trns.size() >= 6) {
        for (int c = 0; c < 3; ++c)
            key[c] = facts.trns[2 * c + 1];
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = &raw[i * 4];
        std::uint8_t* d = &img.pixels[i * img.channels];
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        if (alpha) {
            d[3] = s[3];
            if (keyed && d[0] == key[0] && d[1] == key[1] && d[2] == key[2])
                d[3] = 0;
        }
    }
    return img;
}

} // namespace pdt10enc
