/*
 * Makes test names out of mangled C++ type names: demangle, drop a leading "protocols::" and turn
 * the remaining "::" separators into underscores.
 */
#include "message_samples.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace msgtest {

std::string MessageName::readable_name(const char* mangled) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so the deleter must be free.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string full = status == 0 ? demangled.get() : mangled;
  if (full.rfind("protocols::", 0) == 0) full.erase(0, 11);
  std::string out;
  for (size_t i = 0; i < full.size(); ++i) {
    if (full.compare(i, 2, "::") == 0) {
      out += '_';
      ++i;
    } else {
      out += full[i];
    }
  }
  return out;
}

}  // namespace msgtest
