// A minimal plugin for host_test.cc: it calls host functions that it leaves undefined, so that
// loading it with dlopen shows they resolve from the stand-in already in the process.
#include "ombrel/host_calls.h"

extern "C" __attribute__((visibility("default"))) int probe_plugin_init(void) {
  ombrel::ffi::slog_print(16, 1, "[probe] loaded %d", 42);
  return ombrel::ffi::register_plugin_functions(nullptr, 0);
}
