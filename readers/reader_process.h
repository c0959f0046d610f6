#pragma once
// One running company reader: a child process whose standard input and output are the
// launcher's link to it. The process is ended and reaped when the object goes. One
// implementation per platform.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

class TReaderProcess {
public:
    // Starts program with no arguments, in a process group of its own where there are such,
    // and bound to end when the launcher ends. Throws std::runtime_error naming the program
    // when it cannot be started.
    explicit TReaderProcess(const std::string& program);
    ~TReaderProcess();
    TReaderProcess(const TReaderProcess&) = delete;
    TReaderProcess& operator=(const TReaderProcess&) = delete;

    // Writes all of bytes; false when the reader no longer takes input (it has ended).
    bool Send(std::string_view bytes);

    // What the reader has written since the last call, without waiting (possibly nothing);
    // nullopt once its output has ended.
    std::optional<std::string> ReadAvailable();

    // After its output has ended: waits a moment for the process to end (then ends it) and
    // says how it ended, as "signal 11" or "exit code 3".
    std::string EndStatus() {
        return EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(2));
    }

    // Ends the reader's input after what has been sent: it answers the reads it already has,
    // then ends by itself.
    void CloseInput();

    // Waits until deadline for the process to end by itself, ends it then if it still runs, and
    // says how it ended, as EndStatus does.
    std::string EndBy(std::chrono::steady_clock::time_point deadline);

    // Ends the process at once, if it still runs, and reaps it.
    void Kill();

    // The system's process id, for tests.
    long Id() const;

    struct THandles;
    THandles& Handles() { return *handles_; }

private:
    std::unique_ptr<THandles> handles_;
};

// Waits until one of readers has output to read or has ended its output, for at most timeout.
// Gives the index of one such reader, or nullopt after the timeout.
std::optional<std::size_t> WaitForOutput(const std::vector<TReaderProcess*>& readers,
                                         std::chrono::milliseconds timeout);

} // namespace nuvro
