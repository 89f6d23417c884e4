#pragma once
#include <dlfcn.h>
#include <type_traits>

// Fills a function pointer from a library opened with dlopen; whether the library has that symbol.
template <typename Function>
bool resolveSymbol(void* library, Function& slot, const char* name)
{
    static_assert(std::is_pointer_v<Function>);
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}
