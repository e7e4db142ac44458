// The import slots of FlushFileBuffers and MoveFileExW for the core's Windows file steps, defined
// by the test program itself so that the linker takes them instead of kernel32's: they point at
// the recorder (save_calls_win32.cpp), which calls the system's own functions. No windows.h here:
// it declares these slots itself.
#include <cstdint>

extern "C" {
int __stdcall save_calls_flush(void* file);
int __stdcall save_calls_move(const wchar_t* from, const wchar_t* to, unsigned long flags);

#ifdef _WIN64
int(__stdcall* flush_slot)(void*) asm("__imp_FlushFileBuffers") = save_calls_flush;
int(__stdcall* move_slot)(const wchar_t*, const wchar_t*, unsigned long) asm("__imp_MoveFileExW") = save_calls_move;
#else
int(__stdcall* flush_slot)(void*) asm("__imp__FlushFileBuffers@4") = save_calls_flush;
int(__stdcall* move_slot)(const wchar_t*, const wchar_t*, unsigned long) asm("__imp__MoveFileExW@12") = save_calls_move;
#endif
}
