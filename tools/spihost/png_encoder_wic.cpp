// convert's PNG writer on Windows: the system's imaging component (WIC, windowscodecs.dll, part
// of every Windows since XP SP3), reached through COM, so the program needs no DLL of its own.
// Each worker thread joins the multi-threaded apartment once (PngThreadScope); the factory is
// made per picture, which costs little beside the encoding.
#include "png_encoder.h"

#include <objidl.h>
#include <wincodec.h>
#include <windows.h>

namespace spihost {

namespace {

template <class T> struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p)
            p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

std::string failed(const char* step, HRESULT hr) {
    char text[96];
    wsprintfA(text, "%s failed (HRESULT 0x%08lX)", step, static_cast<unsigned long>(hr));
    return text;
}

} // namespace

PngThreadScope::PngThreadScope() {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    m_initialised = SUCCEEDED(hr);
}

PngThreadScope::~PngThreadScope() {
    if (m_initialised)
        CoUninitialize();
}

bool encodePng(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr)) {
        error = failed("starting the Windows imaging component", hr);
        return false;
    }
    ComPtr<IStream> stream;
    if (FAILED(hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.out()))) {
        error = failed("CreateStreamOnHGlobal", hr);
        return false;
    }
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
        FAILED(hr = encoder->Initialize(stream.p, WICBitmapEncoderNoCache))) {
        error = failed("the PNG encoder", hr);
        return false;
    }
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(hr = encoder->CreateNewFrame(frame.out(), options.out()))) {
        error = failed("the PNG frame", hr);
        return false;
    }
    if (options.p) {
        // One filter for every row ("sub"), as the Linux writer does: the encoder's default tries
        // every filter on every row, which cost most of the encoding time.
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"FilterOption");
        VARIANT value{}; // VT_EMPTY, as VariantInit leaves it (which would need oleaut32)
        value.vt = VT_UI1;
        value.bVal = WICPngFilterSub;
        options->Write(1, &option, &value); // an encoder without the option keeps its own filters
    }
    if (FAILED(hr = frame->Initialize(options.p)) ||
        FAILED(hr = frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height)))) {
        error = failed("the PNG frame", hr);
        return false;
    }
    WICPixelFormatGUID format = picture.channels == 4 ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
    const WICPixelFormatGUID wanted = format;
    if (FAILED(hr = frame->SetPixelFormat(&format)) || !IsEqualGUID(format, wanted)) {
        error = FAILED(hr) ? failed("SetPixelFormat", hr) : std::string("the PNG encoder refused the pixel format");
        return false;
    }
    const UINT stride = static_cast<UINT>(picture.width) * static_cast<UINT>(picture.channels);
    if (FAILED(hr = frame->WritePixels(static_cast<UINT>(picture.height), stride,
                                       static_cast<UINT>(picture.pixels.size()),
                                       const_cast<BYTE*>(picture.pixels.data()))) ||
        FAILED(hr = frame->Commit()) || FAILED(hr = encoder->Commit())) {
        error = failed("writing the PNG", hr);
        return false;
    }
    HGLOBAL global = nullptr;
    if (FAILED(hr = GetHGlobalFromStream(stream.p, &global))) {
        error = failed("GetHGlobalFromStream", hr);
        return false;
    }
    STATSTG stat{};
    if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME))) {
        error = failed("reading the PNG's size", hr);
        return false;
    }
    const void* bytes = GlobalLock(global);
    if (!bytes) {
        error = "the PNG's memory could not be locked";
        return false;
    }
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    out.assign(first, first + static_cast<std::size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(global);
    return true;
}

} // namespace spihost
