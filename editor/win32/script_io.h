// Reading and writing script files through the Windows API, for the window's Open and Save.
// The bytes <-> text rules are the core's; this file only moves bytes and words the system's
// reason for a failure.
#pragma once

#include "core/script_file.h"

#include <filesystem>
#include <string>

namespace quillet::win32 {

struct ScriptLoad {
    enum class Status { Ok, Empty, Invalid, CannotOpen, CannotRead };
    Status status = Status::CannotOpen;
    std::u16string text;
    std::ptrdiff_t invalidOffset = -1;
    std::u16string reason; // the system's words, when the file could not be opened or read
};
ScriptLoad loadScript(const std::filesystem::path& path);

struct ScriptSave {
    bool ok = false;
    std::u16string reason;
};
// Writes beside the target and puts the new file in its place only when it is complete, so a
// failed save leaves the old file as it was.
ScriptSave saveScriptBytes(const std::filesystem::path& path, const std::string& bytes);

} // namespace quillet::win32
