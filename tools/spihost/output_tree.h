// Where convert writes: one output folder, entered only through relative components that the
// member-name rule made safe (host/member_names.h), so nothing lands outside it. Every file is
// written whole under a temporary name and then given its own name in one step, so a run that is
// killed leaves no half file under a real name; an existing file is kept unless the caller asks
// to replace it.
//
// On Linux the folders are entered one component at a time without following symbolic links
// (a link inside the output folder cannot lead a write elsewhere), and a file is first written as
// an unnamed file of its folder (O_TMPFILE) where the file system offers that, so nothing
// half-written is ever visible. Elsewhere the temporary name is "<name>.partial~" beside the
// target; on Windows it is marked for deletion until it is whole, so the system removes it when
// a run is killed (otherwise the next run that writes the same file replaces it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace spihost {

class OutputTree {
public:
    // The folder (UTF-8), made when it does not exist. Nothing, with `error`, when it cannot be.
    static std::unique_ptr<OutputTree> open(const std::string& root, std::string& error);
    virtual ~OutputTree() = default;

    enum class Status { Written, Exists, Failed };
    // Whether `folder`/`name` exists (as anything: a file, a folder, a link).
    virtual bool exists(const std::vector<std::string>& folder, const std::string& name) = 0;
    // Writes `bytes` as `folder`/`name`, making the folders. Exists (nothing written) when the
    // name is taken and `replace` is false.
    virtual Status write(const std::vector<std::string>& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes, bool replace, std::string& error) = 0;
};

} // namespace spihost
