// The Susie plug-in interface as plug-ins and hosts of this toolkit see it: the records a host
// passes in and out, the result codes, the flag bits and the calling convention.
//
// Two layouts exist. 32-bit hosts (.spi) use packed records: PictureInfo 26 bytes, fileInfo
// 428 bytes. 64-bit hosts (.sph, and our Linux shared objects) use the same records laid out the
// way a 64-bit compiler lays them out: pointer-sized lengths and positions, an 8-byte handle and
// timestamp, natural padding (PictureInfo 32 bytes, fileInfo 448 bytes). The static_asserts below
// pin every offset, so a change that moves a field fails to compile.
//
// The wide-character exports of Windows hosts (GetPictureW, GetArchiveInfoW, ...) take UTF-16
// names and hand out fileInfoW records: the same fields with `path` and `filename` as 200 UTF-16
// code units each (828 bytes packed, 848 bytes in the 64-bit layout). Memory input stays bytes.
// The code units are char16_t here, the same 16 bits as the hosts' wchar_t on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define SPI_CALL __stdcall
#else
#define SPI_CALL
#endif

#if defined(_WIN32)
#define SPI_EXPORT extern "C"
#else
#define SPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace spi {

inline constexpr bool kWide = sizeof(void*) == 8;

// `len` of the picture and archive calls: an offset into a file or a size in memory.
using Length = std::intptr_t;
// `lData`, passed back untouched to the progress callback.
using UserData = std::intptr_t;
// Local-memory handle (HLOCAL on Windows, our own on Linux).
using Handle = void*;

enum class Result : int {
    NotImplemented = -1, // function or kind not offered
    Success = 0,
    Aborted = 1,       // stopped by the progress callback
    UnknownFormat = 2, // not this format
    BrokenData = 3,    // inconsistent sizes or offsets
    NoMemory = 4,      // working memory not obtained
    MemoryError = 5,   // output memory not obtained
    FileReadError = 6, // file not opened or not read
    WindowError = 7,
    InternalError = 8,
    FileWriteError = 9,
    EndOfFile = 10,
};

constexpr int toInt(Result r) {
    return static_cast<int>(r);
}

// Human-readable meaning of a result code, for hosts' messages.
const char* describe(int code);

// `flag` bits.
inline constexpr unsigned kInputMask = 0x0007;  // 0: buf is a file name, len an offset; else memory
inline constexpr unsigned kIgnoreCase = 0x0080; // archive name look-ups ignore letter case
inline constexpr unsigned kOutputMask = 0x0700; // GetFile: 0 output to a folder; else to memory

constexpr bool isMemoryInput(unsigned flag) {
    return (flag & kInputMask) != 0;
}
constexpr bool isMemoryOutput(unsigned flag) {
    return (flag & kOutputMask) != 0;
}

// A nonzero return stops the call, which then returns Result::Aborted.
using ProgressCallback = int(SPI_CALL*)(int numerator, int denominator, UserData lData);

// 32-bit hosts use the records packed; 64-bit ones with natural alignment. Chosen by pointer
// width, so that a 32-bit build for Linux (the 32-bit benchmarks) lays them out as a .spi does.
#if INTPTR_MAX == INT32_MAX
#pragma pack(push, 1)
#else
#pragma pack(push, 8)
#endif

struct PictureInfo {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t x_density;
    std::uint16_t y_density;
    std::int16_t colorDepth; // bits per pixel
    Handle hInfo;            // local-memory text, 0 = none
};

struct fileInfo {
    unsigned char method[8];
    std::uintptr_t position;
    std::uintptr_t compsize;
    std::uintptr_t filesize;
    std::intptr_t timestamp;
    char path[200];
    char filename[200];
    std::uint32_t crc;
};

struct fileInfoW {
    unsigned char method[8];
    std::uintptr_t position;
    std::uintptr_t compsize;
    std::uintptr_t filesize;
    std::intptr_t timestamp;
    char16_t path[200];
    char16_t filename[200];
    std::uint32_t crc;
};

#pragma pack(pop)

static_assert(offsetof(PictureInfo, colorDepth) == 20);
static_assert(offsetof(PictureInfo, hInfo) == (kWide ? 24 : 22));
static_assert(sizeof(PictureInfo) == (kWide ? 32 : 26));
static_assert(offsetof(fileInfo, position) == 8);
static_assert(offsetof(fileInfo, compsize) == (kWide ? 16 : 12));
static_assert(offsetof(fileInfo, filesize) == (kWide ? 24 : 16));
static_assert(offsetof(fileInfo, timestamp) == (kWide ? 32 : 20));
static_assert(offsetof(fileInfo, path) == (kWide ? 40 : 24));
static_assert(offsetof(fileInfo, filename) == (kWide ? 240 : 224));
static_assert(offsetof(fileInfo, crc) == (kWide ? 440 : 424));
static_assert(sizeof(fileInfo) == (kWide ? 448 : 428));
static_assert(offsetof(fileInfoW, timestamp) == (kWide ? 32 : 20));
static_assert(offsetof(fileInfoW, path) == (kWide ? 40 : 24));
static_assert(offsetof(fileInfoW, filename) == (kWide ? 440 : 424));
static_assert(offsetof(fileInfoW, crc) == (kWide ? 840 : 824));
static_assert(sizeof(fileInfoW) == (kWide ? 848 : 828));

// The export signatures, for hosts that look them up by name.
using GetPluginInfoFn = int(SPI_CALL*)(int infono, char* buf, int buflen);
using IsSupportedFn = int(SPI_CALL*)(const char* filename, std::uintptr_t dw);
using GetPictureInfoFn = int(SPI_CALL*)(const char* buf, Length len, unsigned flag, PictureInfo* info);
using GetPictureFn = int(SPI_CALL*)(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                    ProgressCallback progress, UserData lData);
using ConfigurationDlgFn = int(SPI_CALL*)(void* parent, int fnc);
using GetArchiveInfoFn = int(SPI_CALL*)(const char* buf, Length len, unsigned flag, Handle* lphInf);
using GetFileInfoFn = int(SPI_CALL*)(const char* buf, Length len, const char* filename, unsigned flag,
                                     fileInfo* lpInfo);
using GetFileFn = int(SPI_CALL*)(const char* src, Length len, char* dest, unsigned flag, ProgressCallback progress,
                                 UserData lData);

// The wide-character twins (Windows builds only export them).
using GetPluginInfoWFn = int(SPI_CALL*)(int infono, char16_t* buf, int buflen);
using IsSupportedWFn = int(SPI_CALL*)(const char16_t* filename, std::uintptr_t dw);
using GetPictureInfoWFn = int(SPI_CALL*)(const char16_t* buf, Length len, unsigned flag, PictureInfo* info);
using GetPictureWFn = int(SPI_CALL*)(const char16_t* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                     ProgressCallback progress, UserData lData);
using GetArchiveInfoWFn = int(SPI_CALL*)(const char16_t* buf, Length len, unsigned flag, Handle* lphInf);
using GetFileInfoWFn = int(SPI_CALL*)(const char16_t* buf, Length len, const char16_t* filename, unsigned flag,
                                      fileInfoW* lpInfo);
using GetFileWFn = int(SPI_CALL*)(const char16_t* src, Length len, char16_t* dest, unsigned flag,
                                  ProgressCallback progress, UserData lData);

} // namespace spi
