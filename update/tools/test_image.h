// Stand-in disk images for the local update site and the tests: zeros with
// the UDIF trailer signature "koly" 512 bytes before the end.
#pragma once

#include <cstddef>
#include <string>

namespace update::testing {

inline std::string MakeImage(std::size_t size, bool with_trailer = true) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) & 0x7F);
  if (with_trailer && size >= 512) bytes.replace(size - 512, 4, "koly");
  return bytes;
}

}  // namespace update::testing
