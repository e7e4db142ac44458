// Local memory for Linux hosts and plug-ins (see local_memory.h for the semantics).
// Every live block is kept in one table, so an unknown or already freed handle is detected
// instead of corrupting the heap.
#include "local_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr unsigned kMoveable = 0x0002;
constexpr unsigned kZeroInit = 0x0040;

struct Block {
    void* data;
    std::size_t size;
    bool moveable;
    unsigned locks;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<void*, Block> blocks;
};

Table& table() {
    static Table* t = new Table; // never destroyed: hosts may free blocks from static destructors
    return *t;
}

} // namespace

extern "C" {

void* LocalAlloc(unsigned flags, std::size_t bytes) {
    // malloc(0) may return null; keep a real, distinct address for empty blocks.
    void* data = (flags & kZeroInit) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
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
        Table& t = table();
        std::lock_guard lock(t.mutex);
        t.blocks.emplace(handle, Block{data, bytes, moveable, 0});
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
    std::free(it->second.data);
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
