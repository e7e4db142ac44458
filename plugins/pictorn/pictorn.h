// The image plug-in's work behind its exports: PDT10 blocks from a file or from memory, the
// output bitmap, the plain picture (GetPreview) and the composed picture (GetPicture) with its
// background taken from the settings.
//
// Output bitmap, always 24 bits per pixel: an info handle of movable, zero-filled local memory
// holding a 40-byte BITMAPINFOHEADER (no colour table), and a bits handle of movable local
// memory with `height` bottom-up rows of (3 x width + 3) rounded down to a multiple of 4 bytes,
// each pixel blue, green, red; the filler bytes at the end of a row are zero.
//
// Every call works on its own buffers and handles. Handles reach the caller only on success;
// a failing call frees what it allocated (and, once it has started drawing, sets the caller's
// handles to null).
#pragma once

#include "host/input_source.h"
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"
#include "pdt10.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace pictorn {

using spi::Result;

inline constexpr std::string_view kPluginInfo[] = {"00IN", "PDT10 to BMP filter v0.01 by Ostrel", "*.pdt",
                                                   "VisualArts PDT10"};

// IsSupported on the first bytes of a file: 1 when they begin with the PDT10 magic and
// file_size is greater than mask_offset (unsigned), else 0.
int isSupportedHead(std::span<const std::uint8_t> head);

// The header checks of GetPictureInfo on the first bytes of a block (`head`, at least 32 bytes
// or all there are) when `available` bytes follow its start: fewer than 32 or no magic:
// UnknownFormat; file_size beyond `available` or mask_offset not below file_size: BrokenData.
Result pictureInfoFromHead(std::span<const std::uint8_t> head, std::uint64_t available, spi::PictureInfo& info);

// The two output handles, owned until handOut.
struct PictureHandles {
    spi::platform::LocalBlock info, bits;
    void handOut(spi::Handle* pInfo, spi::Handle* pBits) {
        *pInfo = info.release();
        *pBits = bits.release();
    }
};

// Makes both handles for `info` (see above). MemoryError when either allocation fails,
// BrokenData when the size is not positive or the rows would not fit a 32-bit size.
Result AllocPictureHandles(const spi::PictureInfo& info, PictureHandles& handles);

// The codes of an input not had: a file not opened or not read is a file read error, memory not
// obtained a memory error (as for the exports' other allocations).
inline constexpr spi::InputCodes kInputCodes{Result::FileReadError, Result::FileReadError, Result::MemoryError};

// A PDT10 block to decode: the input's header checked and its bytes read, file or memory.
class PictureBlock {
public:
    // GetPictureInfo's checks. File input (`flag` bits 0-2 zero): `buf` names the file (narrow
    // or wide) and the block starts at offset `len`; memory input: `buf` holds `len` bytes.
    // With `whole`, a file of at most kWholeFileBytes from the offset is read whole, in one call,
    // and decoded from that copy: for a small picture each read costs more than its bytes.
    Result open(spi::BufArg buf, spi::Length len, unsigned flag, bool whole = false);
    // Otherwise, with file input the block is not copied: the decoders read its two streams from
    // the file through bounded buffers, once. The block runs to the end of the file (no further
    // than one byte past file_size), so a block followed by more bytes is refused by the decoder.
    static constexpr std::uint64_t kWholeFileBytes = 64 * 1024;

    const spi::PictureInfo& info() const { return m_info; }
    std::uint32_t maskOffset() const { return m_maskOffset; }
    // streamsCanHold for this block.
    bool streamsCanHold(bool withMask) const;
    Result decodePlain(const pdt10::DecodeTarget& target);
    Result decodeComposed(const pdt10::DecodeTarget& target);

private:
    std::uint64_t length() const;

    spi::PictureInfo m_info{};
    pdt10::PdtHeader m_header{};
    std::uint32_t m_maskOffset = 0;
    std::uint32_t m_fileSize = 0;
    spi::InputSource m_input{kInputCodes};
    std::unique_ptr<std::uint8_t[]> m_copy; // a small file read whole (not cleared first)
    std::span<const std::uint8_t> m_block;  // memory input: the block's file_size bytes; a copy:
                                            // up to one byte past file_size
    bool inMemory() const { return m_input.isMemory() || m_copy; }
};

Result getPictureInfo(spi::BufArg buf, spi::Length len, unsigned flag, spi::PictureInfo& info);

Result getPreview(spi::BufArg buf, spi::Length len, unsigned flag, spi::Handle* pInfo, spi::Handle* pBits,
                  spi::ProgressCallback progress, spi::UserData lData);

Result getPicture(spi::BufArg buf, spi::Length len, unsigned flag, spi::Handle* pInfo, spi::Handle* pBits,
                  spi::ProgressCallback progress, spi::UserData lData);

// The background named by a path: a PDT10 (decoded without its mask) or an 8- or 24-bit BMP,
// read once. Nothing when the file is neither or cannot be decoded.
struct Background {
    spi::PictureInfo info{};
    PictureHandles handles;
};
std::optional<Background> loadBackground(const char* path);

// The file-level checks of a BMP background: CheckBmpFile fills `info` (size without sign,
// 24 bits); LoadBmpBackground makes the output handles from the file.
Result CheckBmpFile(const char* path, spi::PictureInfo& info);
Result LoadBmpBackground(const char* path, spi::PictureInfo& info, PictureHandles& handles);

} // namespace pictorn
