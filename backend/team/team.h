// Team dispatch: a manager's subordinates, the dispatch pool that every
// manager hands loads from, the team's figures and device-lock releases.
#pragma once

#include <cstdint>

#include "backend/core/api.h"

namespace backend {

// A load handed out from the pool waits this long for its employee to
// accept it.
inline constexpr int64_t kDispatchAcceptWindow = 30 * 60;

void RegisterTeamRoutes(Router& router);

}  // namespace backend
