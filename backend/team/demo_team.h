// Demo team: the colleagues who make 王建国's team about eight (two of them
// with their device locked, one without a name yet), a second manager with
// one subordinate, and what their desks show (see SeedDemoTeam).
#pragma once

#include <cstddef>
#include <vector>

#include "backend/core/demo.h"

namespace backend {

// Approvals the team seed adds to 王建国's list: a manual deal of 李娜's and
// a correction of 张伟's (the second manager's approvals are his own).
inline constexpr size_t kTeamDemoApprovals = 2;

// The colleagues the team seed adds, in the order they are created (a
// manager before his subordinates); each signs in with its password.
const std::vector<DemoAccount>& DemoTeamMembers();

}  // namespace backend
