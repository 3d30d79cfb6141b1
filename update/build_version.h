// The version this program was built as. It lives in a library of its own so
// that the end-to-end tests can link the same application as the next release
// (update/tools/next_version.cpp) and install it over this one.
#pragma once

#include <cstdint>
#include <string_view>

namespace update {

struct BuildVersion {
  std::uint32_t code = 0;
  std::string_view name;
};

BuildVersion ThisBuildVersion();

}  // namespace update
