// The next release of this build, for the end-to-end update journey: linked
// into korvane-desktop-next in place of the build's own version (an object
// named on the link line wins over the library member that defines the same
// function, which is then never pulled in).
#include "update/build_version.h"

namespace update {

BuildVersion ThisBuildVersion() { return {KORVANE_NEXT_VERSION_CODE, KORVANE_NEXT_VERSION_NAME}; }

}  // namespace update
