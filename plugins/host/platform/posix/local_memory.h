// Local memory on Linux under the Windows names, exported from libspilocal.so, which a host and
// every plug-in link, so that a host frees what a plug-in handed it with LocalFree just as on
// Windows.
//
// Semantics kept from Windows: a fixed block's handle is its address; a movable block's handle is
// an opaque token whose address comes from LocalLock, which counts locks; LocalUnlock returns
// nonzero while the block stays locked; LocalFree returns null on success and the handle when it
// is not a live block; LocalSize returns the requested size, 0 for an unknown handle. Zero fill
// only with LMEM_ZEROINIT.
#pragma once

#include <cstddef>

#if defined(__GNUC__)
#define SPILOCAL_API __attribute__((visibility("default")))
#else
#define SPILOCAL_API
#endif

extern "C" {
SPILOCAL_API void* LocalAlloc(unsigned flags, std::size_t bytes);
SPILOCAL_API void* LocalLock(void* handle);
SPILOCAL_API int LocalUnlock(void* handle);
SPILOCAL_API void* LocalFree(void* handle);
SPILOCAL_API std::size_t LocalSize(void* handle);
// Lock count of a movable block (0 for fixed or unknown handles); for tests.
SPILOCAL_API unsigned LocalLockCount(void* handle);
// Number of live blocks; lets tests prove that a failing call freed what it took.
SPILOCAL_API std::size_t LocalLiveBlocks();
}
