// The Protocol Buffers text format of a message: its fields by schema name with their values,
// in field order, each field that the writer would emit (repeated fields once per element),
// then its unknown fields by number. Enumeration values print by name, or by number when the
// enumeration does not name them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pb/reflection.h"

namespace pb {

// On one line: `name: "run" samples { start: 1000 time: 250 }`.
std::string text_format(MessageRef m);
// One field a line, sub-messages indented by two spaces; every line ends in a newline.
std::string text_format_pretty(MessageRef m);

// The body of a quoted text-format value. Bytes: C escapes for quote, apostrophe, backslash,
// newline, carriage return and tab, three-digit octal for every other byte outside printable
// ASCII. Strings the same, except that valid UTF-8 sequences stay as they are.
std::string escape_bytes(std::span<const uint8_t> bytes);
std::string escape_string(std::string_view s);

}  // namespace pb
