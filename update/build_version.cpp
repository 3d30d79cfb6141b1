/*
 * Answers the version code and name compiled into this build's configuration.
 */
#include "update/build_version.h"

#include "korvane_config.h"

namespace update {

BuildVersion ThisBuildVersion() {
  return {static_cast<std::uint32_t>(korvane::config::kVersionCode), korvane::config::kVersionName};
}

}  // namespace update
