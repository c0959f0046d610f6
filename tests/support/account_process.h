#pragma once
// A child process of a test that runs as another account, for what an ordinary user of the
// field does, in tests that run as root: the account's user, its groups and nothing else.
// What the child reports comes back to the test, message by message, while it runs.

#include "file_descriptor_posix.h"
#include "temporary_folder.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace nuvro::test {

// The ordinary account scripts/setup adds for these tests: a group of its own, outside the
// server's group.
inline constexpr const char* OrdinaryTestAccount = "nuvro-test";

class TAccountProcess {
public:
    using TReport = std::function<void(const std::string& message)>;

    // Forks and runs work as account; work ends the child with exit code 0, or 1 when it throws
    // (its message reported first). The child gets FIREBIRD_LOCK pointing at a folder of the
    // account's own, and is killed when the test's process ends. Throws when account does not
    // exist (run scripts/setup) or the test is not root.
    TAccountProcess(const std::string& account, const std::function<void(const TReport&)>& work);
    // Kills the child if it still runs, and waits for it.
    ~TAccountProcess();
    TAccountProcess(const TAccountProcess&) = delete;
    TAccountProcess& operator=(const TAccountProcess&) = delete;

    pid_t Id() const { return pid_; }
    // The next message reported, or nullopt once the child has closed its end.
    std::optional<std::string> NextMessage();
    // Waits for the child, dropping the messages it has not yet read; the exit status as
    // waitpid gives it.
    int Wait();

private:
    TTemporaryFolder lockFolder_;
    pid_t pid_ = -1;
    TFileDescriptor reports_;
    std::string pending_;
};

// The account's user id, or throws naming the account and scripts/setup.
uid_t AccountUserId(const std::string& account);

} // namespace nuvro::test
