#include "launch.h"

#include <spawn.h>
#include <string_view>
#include <sys/types.h>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace nuvro {

namespace {

// Each holder keeps the code its initialisation gave: 0, or the reason (only ENOMEM) why the
// object may not be used.
class SpawnFileActions {
public:
    SpawnFileActions() : error_(posix_spawn_file_actions_init(&actions_)) {}
    ~SpawnFileActions() {
        if (error_ == 0) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    int InitError() const { return error_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    int error_;
};

class SpawnAttributes {
public:
    SpawnAttributes() : error_(posix_spawnattr_init(&attributes_)) {}
    ~SpawnAttributes() {
        if (error_ == 0) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    int InitError() const { return error_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    int error_;
};

// What the Windows command line makes of an unquoted text: words separated by runs of spaces
// and tabs. Nothing else is interpreted: quotes, backslashes and shell characters stay as
// they are.
std::vector<std::string> SplitAtBlanks(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    std::vector<std::string> words;
    std::size_t start = text.find_first_not_of(blanks);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(blanks, start);
        words.emplace_back(text.substr(start, end - start));
        start = end == std::string_view::npos ? end : text.find_first_not_of(blanks, end);
    }
    return words;
}

} // namespace

// Started directly, never through a shell, in a session of its own so that it runs on after
// the launcher and its terminal are gone; only the standard descriptors are passed on. The
// launcher ends right after the start, so the child is never waited for here.
std::optional<std::string> StartProgram(const LaunchRequest& request, std::uintptr_t) {
    std::vector<std::string> arguments{request.ProgramPath};
    if (request.Parameters) {
        for (std::string& word : SplitAtBlanks(*request.Parameters)) {
            arguments.push_back(std::move(word));
        }
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    SpawnFileActions actions;
    SpawnAttributes attributes;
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
