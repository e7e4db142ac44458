// Local memory for Linux hosts and plug-ins (see local_memory.h for the semantics).
// Every live block is kept in one table, so an unknown or already freed handle is detected
// instead of corrupting the heap.
//
// A host that shows picture after picture frees and asks again for blocks of the same few large
// sizes (a bitmap, a file's bytes). The C library recycles freed blocks only up to a limit (512 KB
// in a 32-bit process); above it each block comes fresh from the system and is faulted in page by
// page on every call, which costs more than decoding into it. So the last few freed large blocks
// are kept and handed out again to a request they fit closely. Sanitizer builds keep none, so that
// a use after free is still caught.
#include "local_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SPILOCAL_KEEP_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define SPILOCAL_KEEP_BLOCKS 0
#endif
#endif
#ifndef SPILOCAL_KEEP_BLOCKS
#define SPILOCAL_KEEP_BLOCKS 1
#endif

namespace {

constexpr unsigned kMoveable = 0x0002;
constexpr unsigned kZeroInit = 0x0040;

// Blocks from this size up are kept when freed: at most kKeptBlocks of them, kKeptBytes in all. A
// kept block serves a request of at least half its capacity, so little of it lies idle.
constexpr std::size_t kLargeBlock = 256 * 1024;
constexpr std::size_t kKeptBlocks = 4;
constexpr std::size_t kKeptBytes = std::size_t(64) << 20;

struct Block {
    void* data;
    std::size_t size;     // what was asked for; LocalSize reports it
    std::size_t capacity; // what data holds
    bool moveable;
    unsigned locks;
};

struct KeptBlock {
    void* data;
    std::size_t capacity;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<void*, Block> blocks;
    std::vector<KeptBlock> kept; // oldest first
    std::size_t keptBytes = 0;
};

Table& table() {
    static Table* t = new Table; // never destroyed: hosts may free blocks from static destructors
    return *t;
}

// A kept block that holds `bytes` and is at most twice as big, the closest fit; taken out of the
// kept ones. Null when none fits. The table is locked.
void* takeKeptBlock(Table& t, std::size_t bytes, std::size_t& capacity) {
    auto best = t.kept.end();
    for (auto it = t.kept.begin(); it != t.kept.end(); ++it)
        if (it->capacity >= bytes && it->capacity / 2 <= bytes &&
            (best == t.kept.end() || it->capacity < best->capacity))
            best = it;
    if (best == t.kept.end())
        return nullptr;
    void* data = best->data;
    capacity = best->capacity;
    t.keptBytes -= capacity;
    t.kept.erase(best);
    return data;
}

// Frees a block's data, or keeps it for the next large request. The table is locked.
void releaseData(Table& t, void* data, std::size_t capacity) {
    if (!SPILOCAL_KEEP_BLOCKS || capacity < kLargeBlock || capacity > kKeptBytes) {
        std::free(data);
        return;
    }
    try {
        t.kept.push_back({data, capacity});
    } catch (const std::bad_alloc&) {
        std::free(data);
        return;
    }
    t.keptBytes += capacity;
    while (t.kept.size() > kKeptBlocks || t.keptBytes > kKeptBytes) {
        std::free(t.kept.front().data);
        t.keptBytes -= t.kept.front().capacity;
        t.kept.erase(t.kept.begin());
    }
}

// The data of a new block: a kept one that fits, or fresh from the C library.
void* newData(Table& t, unsigned flags, std::size_t bytes, std::size_t& capacity) {
    if (SPILOCAL_KEEP_BLOCKS && bytes >= kLargeBlock / 2) {
        std::lock_guard lock(t.mutex);
        if (void* data = takeKeptBlock(t, bytes, capacity)) {
            if (flags & kZeroInit)
                std::memset(data, 0, bytes);
            return data;
        }
    }
    // malloc(0) may return null; keep a real, distinct address for empty blocks.
    capacity = bytes ? bytes : 1;
    return (flags & kZeroInit) ? std::calloc(capacity, 1) : std::malloc(capacity);
}

} // namespace

extern "C" {

void* LocalAlloc(unsigned flags, std::size_t bytes) {
    Table& t = table();
    std::size_t capacity = 0;
    void* data = newData(t, flags, bytes, capacity);
    if (!data)
        return nullptr;
    bool moveable = (flags & kMoveable) != 0;
    void* handle = data;
    if (moveable) {
        // The token is a separate one-byte allocation, so it can never equal a data address.
        handle = std::malloc(1);
        if (!handle) {
            std::free(data);
            return nullptr;
        }
    }
    try {
        std::lock_guard lock(t.mutex);
        t.blocks.emplace(handle, Block{data, bytes, capacity, moveable, 0});
    } catch (const std::bad_alloc&) {
        if (moveable)
            std::free(handle);
        std::free(data);
        return nullptr;
    }
    return handle;
}

void* LocalLock(void* handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(handle);
    if (it == t.blocks.end())
        return nullptr;
    if (it->second.moveable)
        ++it->second.locks;
    return it->second.data;
}

int LocalUnlock(void* handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(handle);
    if (it == t.blocks.end() || !it->second.moveable || it->second.locks == 0)
        return 0;
    --it->second.locks;
    return it->second.locks != 0;
}

void* LocalFree(void* handle) {
    if (!handle)
        return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(handle);
    if (it == t.blocks.end())
        return handle;
    releaseData(t, it->second.data, it->second.capacity);
    if (it->second.moveable)
        std::free(handle);
    t.blocks.erase(it);
    return nullptr;
}

std::size_t LocalSize(void* handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(handle);
    return it == t.blocks.end() ? 0 : it->second.size;
}

unsigned LocalLockCount(void* handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.blocks.find(handle);
    return it == t.blocks.end() ? 0 : it->second.locks;
}

std::size_t LocalLiveBlocks() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.blocks.size();
}

} // extern "C"
