// The root certificates the update client trusts: the public root list
// carried inside the program (built from the build machine's CA bundle plus
// this build's extra CA). The system store is not read at run time.
#pragma once

#include <string_view>

namespace update {

std::string_view CarriedRoots();

}  // namespace update
