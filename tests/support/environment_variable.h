#pragma once
// An environment variable set for the time a test needs it, for the processes started meanwhile
// (POSIX).

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace nuvro::test {

// An environment variable set to a value, or unset, while the object lives; what it was before
// comes back when it goes.
class TEnvironmentVariable {
public:
    TEnvironmentVariable(std::string name, const char* value) : name_(std::move(name)) {
        if (const char* previous = std::getenv(name_.c_str())) {
            previous_ = previous;
        }
        Set(value);
    }
    ~TEnvironmentVariable() { Set(previous_ ? previous_->c_str() : nullptr); }
    TEnvironmentVariable(const TEnvironmentVariable&) = delete;
    TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

private:
    void Set(const char* value) {
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace nuvro::test
