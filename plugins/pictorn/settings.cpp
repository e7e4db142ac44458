// Reading and writing the plug-in's registry values (see settings.h).
#include "settings.h"

#include "host/plugin_support.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace pictorn {

namespace pf = spi::platform;

std::string_view PluginSettings::backgroundPath() const {
    return std::string_view(bg_file, strnlen(bg_file, sizeof bg_file));
}

namespace {

// A 4-byte number queried into a 4-byte buffer: nothing when the value is missing or of
// another size.
std::optional<std::uint32_t> exactDword(const std::optional<pf::RegValue>& value) {
    if (!value || value->data.size() != 4)
        return std::nullopt;
    return spi::readLe32(value->data.data());
}

} // namespace

void applyStoredSettings(PluginSettings& settings, const StoredSettings& stored, bool withFile) {
    settings = PluginSettings{};
    // A shorter value fills the low bytes of the cleared number, as a query into 4 bytes does;
    // a longer one does not fit and leaves the default.
    if (stored.use_bg && stored.use_bg->data.size() <= 4) {
        std::uint8_t bytes[4] = {};
        std::copy(stored.use_bg->data.begin(), stored.use_bg->data.end(), bytes);
        settings.use_bg = spi::readLe32(bytes);
    }
    if (std::optional<std::uint32_t> t = exactDword(stored.threshold); t && *t <= 255)
        settings.threshold = *t;
    if (std::optional<std::uint32_t> c = exactDword(stored.rgb))
        settings.rgb = *c;
    if (withFile && stored.bg_file) {
        const std::vector<std::uint8_t>& data = stored.bg_file->data;
        // The path ends at its first zero; one that needs more than 260 characters (or whose
        // value is larger than the 261-byte buffer) is not cut short into another path.
        auto end = std::find(data.begin(), data.end(), std::uint8_t(0));
        auto length = static_cast<std::size_t>(end - data.begin());
        if (data.size() <= kMaxBackgroundPath + 1 && length > 0 && length <= kMaxBackgroundPath)
            std::memcpy(settings.bg_file, data.data(), length);
    }
}

namespace {

// No setting takes more bytes than the path's buffer; a longer value is refused whatever its rest.
constexpr std::size_t kLongestTaken = kMaxBackgroundPath + 1;

enum class PathRule { Never, Always, WhenUsed };

int readSettings(PluginSettings& settings, PathRule rule) {
    settings = PluginSettings{};
    std::optional<pf::RegKeyValues> key = pf::RegKeyValues::open(kSettingsKey);
    if (!key)
        return 0;
    // Value names are compared without regard to letter case, as the registry does. Of names
    // that differ only in case, the last in the listing that can be read is the one taken. On
    // Windows each value is one query.
    auto stored = [&key](std::string_view wanted) { return key->readNamed(wanted, kLongestTaken); };
    StoredSettings values;
    values.use_bg = stored("use_bg");
    values.threshold = stored("threshold");
    values.rgb = stored("rgb");
    applyStoredSettings(settings, values, false);
    if (rule == PathRule::Never || (rule == PathRule::WhenUsed && settings.use_bg == 0))
        return 1;
    values.bg_file = stored("bg_file");
    applyStoredSettings(settings, values, true);
    return 1;
}

} // namespace

int ReadSettings(PluginSettings& settings, bool withFile) {
    return readSettings(settings, withFile ? PathRule::Always : PathRule::Never);
}

int readPictureSettings(PluginSettings& settings) {
    // What the last reading found, kept for as long as the key's watch says nothing under the
    // key has changed since before that reading: the next picture after a change reads afresh.
    // A host may decode on several threads at once; the lock covers the watch and the copy.
    struct Kept {
        std::mutex lock;
        std::optional<pf::KeyWatch> watch;
        PluginSettings settings;
        int found = 0;
    };
    static Kept kept;
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.watch && kept.watch->unchanged(kSettingsKey)) {
        settings = kept.settings;
        return kept.found;
    }
    // Armed before the values are read, so that a change made while they are read is noticed.
    kept.watch = pf::KeyWatch::arm(kSettingsKey);
    const int found = readSettings(settings, PathRule::WhenUsed);
    kept.settings = settings;
    kept.found = found;
    return found;
}

bool writeSettings(bool use_bg, std::string_view bg_file) {
    const std::uint8_t flag[4] = {std::uint8_t(use_bg ? 1 : 0), 0, 0, 0};
    if (!pf::regSet(kSettingsKey, "use_bg", pf::RegType::Dword, flag))
        return false;
    std::vector<std::uint8_t> text(bg_file.begin(), bg_file.end());
    text.push_back(0);
    return pf::regSet(kSettingsKey, "bg_file", pf::RegType::Sz, text);
}

} // namespace pictorn
