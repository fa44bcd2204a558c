// A shared object opened with dlopen when a command first needs it (linked, it would cost every start
// of the program), and its functions looked up by name. A failure is one text naming the library,
// "loading NAME: REASON" or "loading NAME: missing function F", for the caller to raise as its own
// error. A library that cannot be loaded for want of memory is memory run out (std::bad_alloc), as any
// allocation's. A library once opened stays loaded for the rest of the process.
//
// The functions inside the library and its dependencies are bound when first called, as the dynamic
// linker binds those of a program's linked libraries: binding them all at once (RTLD_NOW) would cost
// libcurl's load alone about an eighth of a whole `memories search`, for functions a run never calls.
// The functions looked up here are found, or the load fails, before any is called.
#pragma once

#include <dlfcn.h>

#include <string>
#include <string_view>

namespace tolv {

// Whether the loader's `reason` for a library it could not load is memory: an allocation of its own that
// failed, or, for a process under a limit on its memory (`memory_limited`), a mapping that failed.
bool load_failed_for_want_of_memory(std::string_view reason, bool memory_limited);

// "loading NAME: REASON" for the open of `name` that just failed; throws std::bad_alloc where the reason
// is memory.
std::string shared_library_load_failure(const char* name);

class SharedLibrary {
public:
    explicit SharedLibrary(const char* name) : m_name(name), m_handle(dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
        if (m_handle == nullptr) {
            m_failure = shared_library_load_failure(name);
        }
    }

    // Looks `symbol` up into `function`. After the first failure every later look-up is skipped, so
    // the failure names the first function missing.
    template <class Function>
    SharedLibrary& bind(const char* symbol, Function& function) {
        if (!m_failure.empty()) {
            return *this;
        }
        void* found = dlsym(m_handle, symbol);
        if (found == nullptr) {
            m_failure = std::string("loading ") + m_name + ": missing function " + symbol;
        } else {
            function = reinterpret_cast<Function>(found);
        }
        return *this;
    }

    // Empty when the library is loaded and every function bound so far was found.
    const std::string& failure() const { return m_failure; }

private:
    const char* m_name;
    void* m_handle;
    std::string m_failure;
};

}  // namespace tolv
