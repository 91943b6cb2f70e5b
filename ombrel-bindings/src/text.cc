#include "text.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace ombrel::internal {

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t len;
    uint32_t cp;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) < len) return false;
    for (size_t i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += len;
  }
  return true;
}

Result<CString> to_c_string(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return util::Err{Error::invalid_argument()};
  CString copy(static_cast<char*>(std::malloc(text.size() + 1)));
  if (!copy) throw std::bad_alloc();  // as every other allocation of the library
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  copy.get()[text.size()] = '\0';
  return copy;
}

Result<CString> to_c_path(std::string_view path) {
  if (!is_valid_utf8(path)) return util::Err{Error::invalid_argument()};
  return to_c_string(path);
}

std::optional<std::string> from_c_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view s(text);
  if (!is_valid_utf8(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace ombrel::internal
