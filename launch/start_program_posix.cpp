#include "launch.h"
#include "parameter_words.h"

#include <spawn.h>
#include <sys/types.h>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace nuvro {

namespace {

// Each holder keeps the code its initialisation gave: 0, or the reason (only ENOMEM) why the
// object may not be used.
class TSpawnFileActions {
public:
    TSpawnFileActions() : error_(posix_spawn_file_actions_init(&actions_)) {}
    ~TSpawnFileActions() {
        if (error_ == 0) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    TSpawnFileActions(const TSpawnFileActions&) = delete;
    TSpawnFileActions& operator=(const TSpawnFileActions&) = delete;

    int InitError() const { return error_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    int error_;
};

class TSpawnAttributes {
public:
    TSpawnAttributes() : error_(posix_spawnattr_init(&attributes_)) {}
    ~TSpawnAttributes() {
        if (error_ == 0) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    TSpawnAttributes(const TSpawnAttributes&) = delete;
    TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;

    int InitError() const { return error_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    int error_;
};

} // namespace

// Started directly, never through a shell, in a session of its own so that it runs on after
// the launcher and its terminal are gone; only the standard descriptors are passed on. The
// launcher ends right after the start, so the child is never waited for here.
std::optional<std::string> StartProgram(const TLaunchRequest& request, std::uintptr_t) {
    std::vector<std::string> arguments{request.ProgramPath};
    if (request.Parameters) {
        for (std::string& word : SplitParameterText(*request.Parameters)) {
            arguments.push_back(std::move(word));
        }
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    TSpawnFileActions actions;
    TSpawnAttributes attributes;
    int error = actions.InitError() != 0 ? actions.InitError() : attributes.InitError();
    if (error == 0) {
        error =
            posix_spawn_file_actions_addchdir_np(actions.get(), request.WorkingDirectory.c_str());
    }
    if (error == 0) {
        error = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    }
    if (error == 0) {
        error = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID);
    }
    if (error == 0) {
        // glibc reports a failed change of folder or exec (no such file, not executable) here,
        // as the return value, with no child left behind.
        pid_t child = 0;
        error = posix_spawn(&child, request.ProgramPath.c_str(), actions.get(), attributes.get(),
                            argv.data(), environ);
    }
    if (error != 0) {
        return "Could not start " + request.ProgramPath + " in " + request.WorkingDirectory + ": " +
               std::generic_category().message(error);
    }
    return std::nullopt;
}

} // namespace nuvro
