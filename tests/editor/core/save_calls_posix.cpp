// The recorder of save_calls.h on POSIX: the test program is linked with --wrap=fsync and
// --wrap=rename, so the core's calls come here and go on to the C library's.
#include "save_calls.h"

#include <sys/stat.h>

extern "C" int __real_fsync(int fd);
extern "C" int __real_rename(const char* from, const char* to);

namespace save_calls {

std::vector<Call>& recorded() {
    static std::vector<Call> calls;
    return calls;
}

std::uint64_t identity(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_ino) : 0;
}

} // namespace save_calls

extern "C" int __wrap_fsync(int fd) {
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const int result = __real_fsync(fd);
    save_calls::recorded().push_back(
        {known && S_ISDIR(st.st_mode) ? save_calls::Call::FlushFolder : save_calls::Call::FlushFile,
         known ? std::uint64_t(st.st_ino) : 0, result == 0});
    return result;
}

extern "C" int __wrap_rename(const char* from, const char* to) {
    struct stat st {};
    const bool known = ::lstat(from, &st) == 0;
    const int result = __real_rename(from, to);
    save_calls::recorded().push_back({save_calls::Call::Replace, known ? std::uint64_t(st.st_ino) : 0, result == 0});
    return result;
}
