// LeakSanitizer (GCC 12) crashes at exit while walking the thread-local storage of the systemd NSS
// module, which the database engine loads when it looks up the user. Loading it here first, never to
// be unloaded, avoids that; a system without the module loses nothing.

#include <dlfcn.h>

namespace {

[[maybe_unused]] const bool pinned = [] {
    return dlopen("libnss_systemd.so.2", RTLD_NOW | RTLD_NODELETE) != nullptr;
}();

} // namespace
