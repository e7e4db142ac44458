// A copy of some bytes whose last byte is the last readable byte of a mapping, so that a reader
// that goes one byte past the bytes it was given faults at once (shared by the unit tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace testsupport {

// Places a copy of the given bytes right-aligned against an inaccessible page, so an overrun shows
// up as a crash at the faulty read instead of a silent wrong result. The constructor sizes and
// maps the pages through the platform helpers, bars the last page, then copies the data in. The
// destructor gives back the whole mapping, so spans and pointers obtained from the object end with
// it.
class GuardedBytes {
public:
    explicit GuardedBytes(std::span<const std::uint8_t> data) {
        const std::size_t page = pageSize();
        // Rounds the data up to whole pages and adds the barred one. With 4096-byte pages, 5000
        // bytes take 2 + 1 = 3 pages, and the copy starts at 8192 - 5000 = 3192.
        const std::size_t pages = (data.size() + page - 1) / page + 1;
        m_size = pages * page;
        m_base = static_cast<std::uint8_t*>(mapPages(m_size));
        protectLastPage(m_base + (pages - 1) * page, page);
        m_data = m_base + (pages - 1) * page - data.size();
        // An empty span may hold a null pointer, which memcpy must not get even for zero bytes;
        // m_data then points at the barred page itself.
        if (!data.empty())
            std::memcpy(m_data, data.data(), data.size());
        m_len = data.size();
    }
    ~GuardedBytes() { unmapPages(m_base, m_size); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    std::span<const std::uint8_t> span() const { return {m_data, m_len}; }
    const char* at(std::size_t offset) const { return reinterpret_cast<const char*>(m_data + offset); }
    std::size_t size() const { return m_len; }

private:
#if defined(_WIN32)
    static std::size_t pageSize() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    static void* mapPages(std::size_t size) {
        void* base = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!base)
            throw std::bad_alloc();
        return base;
    }
    static void protectLastPage(std::uint8_t* last, std::size_t page) {
        DWORD old = 0;
        VirtualProtect(last, page, PAGE_NOACCESS, &old);
    }
    static void unmapPages(std::uint8_t* base, std::size_t) {
        // MEM_RELEASE demands a size of 0 and the base address VirtualAlloc returned.
        VirtualFree(base, 0, MEM_RELEASE);
    }
#else
    static std::size_t pageSize() {
        return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    }
    static void* mapPages(std::size_t size) {
        void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        return base;
    }
    static void protectLastPage(std::uint8_t* last, std::size_t page) {
        mprotect(last, page, PROT_NONE);
    }
    static void unmapPages(std::uint8_t* base, std::size_t size) {
        munmap(base, size);
    }
#endif

    std::uint8_t* m_base = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0, m_len = 0;
};

} // namespace testsupport
