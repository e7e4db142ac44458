// The image plug-in's settings: whether masked pictures are drawn over a background picture,
// which file that is, and, for pictures shown without background, the key colour and the mask
// threshold. They live in the current user's registry (on Linux in the platform layer's
// registry files). A saved change applies to the next picture: the dialog reads them afresh,
// and a picture's reading is kept only while the system's change notice for the key stays quiet
// (Linux; on Windows they are read at every picture). Only `use_bg` and `bg_file` are ever
// written, by the settings dialog.
//
// Reading never fails: a missing key or value, a value of the wrong size and a path that does
// not fit all fall back to defaults, and `bg_file` is always terminated.
#pragma once

#include "host/platform/platform.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pictorn {

inline constexpr std::string_view kSettingsKey = "Software\\Hanowa\\Susie\\Plug-in\\Pictorn";

inline constexpr std::uint32_t kDefaultThreshold = 64;
inline constexpr std::uint32_t kDefaultKeyColour = 0x00FF00; // green
// A path of up to 260 characters, as the Windows file functions take, plus its terminator.
inline constexpr std::size_t kMaxBackgroundPath = 260;

struct PluginSettings {
    std::uint32_t use_bg = 0;
    std::uint32_t threshold = kDefaultThreshold;
    std::uint32_t rgb = kDefaultKeyColour;
    char bg_file[kMaxBackgroundPath + 1] = {};

    std::string_view backgroundPath() const;
};

// The four values as stored under the key; nothing for a value that is missing.
struct StoredSettings {
    std::optional<spi::platform::RegValue> use_bg, threshold, rgb, bg_file;
};

// Fills `settings` from stored values (the rules ReadSettings applies; the stored type of a
// value is never looked at):
//   use_bg     a value of up to 4 bytes, little-endian; anything else leaves 0
//   threshold  exactly 4 bytes and at most 255, else 64
//   rgb        exactly 4 bytes, else green
//   bg_file    (withFile only) the text up to the first zero when it fits in 260 characters,
//              else empty
void applyStoredSettings(PluginSettings& settings, const StoredSettings& stored, bool withFile);

// Reads the settings from the registry key. Returns 1 when the key was opened, 0 (with every
// default in place) when it does not exist. Without `withFile` the path stays empty.
int ReadSettings(PluginSettings& settings, bool withFile);

// The settings a picture is drawn with: as ReadSettings with the path, but the path is read only
// when `use_bg` is set (it stays empty otherwise, where nothing would use it). What it read is
// given again, without reading, until something under the key changes (platform::KeyWatch).
int readPictureSettings(PluginSettings& settings);

// Writes `use_bg` (REG_DWORD 0 or 1) and `bg_file` (REG_SZ with its terminator). False when the
// key cannot be created or a value not written; the caller loses the change silently.
bool writeSettings(bool use_bg, std::string_view bg_file);

} // namespace pictorn
