// Where the sequence hands the launcher command over at its successful end: the
// application object, which starts the launcher once the preparation is over.
#pragma once

#include <string>

class LaunchCmdSink {
public:
    virtual void SetLaunchCmd(const std::string& cmd) = 0;

protected:
    ~LaunchCmdSink() = default;
};
