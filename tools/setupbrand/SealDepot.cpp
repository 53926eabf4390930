/*
 * Gets a depot's manifest by running an outside checker as a child process and reading back the
 * file it was told to fill. ManifestFromCheck makes an empty temporary file, CheckCommand picks
 * the program, and Run starts it and waits. The file is read only after exit code 0. The code then
 * decides between an empty string and a reason, with -1 standing for a child that could not be
 * started or waited for, or that did not exit by itself.
 */
#include "SealDepot.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace setupbrand {

namespace {

std::string OwnFolder()
{
    std::vector<char> path(4096);
    // readlink writes no closing zero, so the text below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return ".";
    const std::string self(path.data(), static_cast<std::size_t>(length));
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

// The command that runs the check: the program, or bash and the script.
std::vector<std::string> CheckCommand()
{
    // A variable set to nothing counts as unset. Its value becomes one single word of the command,
    // so it cannot carry arguments.
    if (const char* given = std::getenv("BOOT_DEPOTCHECK"); given != nullptr && *given != '\0')
        return {given};
    // The kit's own checker beside this program (bin/depotcheck); where it is
    // not there, starting it fails with a reason that names it.
    return {OwnFolder() + "/depotcheck"};
}

// Runs the command with its standard output on our standard error, so that
// setupbrand's own output stays its own; its exit code, or -1.
int Run(const std::vector<std::string>& command, std::string& reason)
{
    std::vector<char*> argv;
    // The pointers borrow the words' own storage, so `command` must stay unchanged until the child
    // is started.
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = 0;
    // posix_spawnp returns the error number itself instead of setting errno.
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        reason = command[0] + ": " + std::strerror(error);
        return -1;
    }
    int status = 0;
    // A signal caught here may interrupt the wait; the child is still running then, so wait again.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            reason = command[0] + ": " + std::strerror(errno);
            return -1;
        }
    if (!WIFEXITED(status)) {
        reason = command[0] + " ended by signal " + std::to_string(WTERMSIG(status));
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

std::string ManifestFromCheck(const std::string& depot, const std::string& programName, FileReader read,
                              Bytes& manifest)
{
    const char* temp = std::getenv("TMPDIR");
    // mkstemp replaces the X's in place, so from then on `path` names the real file.
    std::string path = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/setupbrand-seal-XXXXXX";
    const int descriptor = ::mkstemp(path.data());
    if (descriptor < 0)
        return path + ": " + std::strerror(errno);
    ::close(descriptor);

    std::vector<std::string> command = CheckCommand();
    command.insert(command.end(), {"--exe-name", programName, "--seal-manifest", path, depot});
    std::string reason;
    const int code = Run(command, reason);
    std::string why;
    const bool written = code == 0 && read(path, manifest, why) && !manifest.empty();
    // Removed before the code is judged, so that no outcome leaves the file behind.
    std::remove(path.c_str());
    switch (code) {
    case 0:
        return written ? std::string() : "the depot check wrote no manifest" + (why.empty() ? "" : ": " + why);
    case -1:
        return "the depot check could not run: " + reason;
    case 1:
        return depot + ": the depot check finds errors (its report above): a depot is sealed only when it is sound";
    case 3:
        return depot + ": the depot check could not make every check here (its report above): not sealed";
    default:
        return "the depot check failed (exit code " + std::to_string(code) + ", its report above)";
    }
}

} // namespace setupbrand
