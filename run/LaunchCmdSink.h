// Where the sequence hands the launcher command over at its successful end: the
// application object, which starts the launcher once the preparation is over.
#pragma once

#include <string>

#include "run/StagingHold.h"

class LaunchCmdSink {
public:
    virtual void SetLaunchCmd(const std::string& cmd) = 0;
    // The staging folder and the launcher, held until the launcher has
    // started; a sink that starts nothing lets them go at once.
    virtual void KeepStaging(StagingHold&& hold) { hold.Release(); }

protected:
    ~LaunchCmdSink() = default;
};
