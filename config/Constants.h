// Texts that more than one subsystem speaks: the options the Bootstrap reads and
// writes into the launcher's command line, and the platform codes.
#pragma once

#include "core/OptionNames.h"

namespace Option = core::Option;

#include "sys/Platform.h"
