#pragma once

#include <dlfcn.h>

// Keeps SANE's test backend loaded until the test program ends. The scanner library unloads its backends at
// every sane_exit, and a leak inside an unloaded backend cannot be told apart from one of ours; loaded, the
// backend's own leaks are named and suppressed (sane-test-leaks.supp). QUILLORA_SANE_TEST_BACKEND is the
// backend's path, given by the build.
inline void KeepSaneTestBackendLoaded() {
    static void* const handle = ::dlopen(QUILLORA_SANE_TEST_BACKEND, RTLD_NOW | RTLD_NODELETE);
    (void)handle;
}
