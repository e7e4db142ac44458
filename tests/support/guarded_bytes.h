// A copy of some bytes whose last byte is the last readable byte of a mapping, so that a reader
// that goes one byte past the bytes it was given faults at once (shared by the unit tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include <sys/mman.h>
#include <unistd.h>

namespace testsupport {

class GuardedBytes {
public:
    explicit GuardedBytes(std::span<const std::uint8_t> data) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t pages = (data.size() + page - 1) / page + 1;
        m_size = pages * page;
        void* base = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        m_base = static_cast<std::uint8_t*>(base);
        mprotect(m_base + (pages - 1) * page, page, PROT_NONE);
        m_data = m_base + (pages - 1) * page - data.size();
        if (!data.empty())
            std::memcpy(m_data, data.data(), data.size());
        m_len = data.size();
    }
    ~GuardedBytes() { munmap(m_base, m_size); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    std::span<const std::uint8_t> span() const { return {m_data, m_len}; }
    const char* at(std::size_t offset) const { return reinterpret_cast<const char*>(m_data + offset); }
    std::size_t size() const { return m_len; }

private:
    std::uint8_t* m_base = nullptr;
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0, m_len = 0;
};

} // namespace testsupport
