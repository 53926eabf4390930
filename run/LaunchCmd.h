// The launcher's command line; the composition lives in the portable core.
#pragma once

#include "core/LaunchCmd.h"

using LaunchCmdParts = core::LaunchCmdParts;
using core::ComposeLaunchCmd;
using core::LauncherPath;
