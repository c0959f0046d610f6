#pragma once
// One running company reader: a child process whose standard input and output are the
// launcher's link to it. The process is ended and reaped when the object goes. One
// implementation per platform.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvro {

// What an event loop watches to learn that a reader has output to read, or has ended its output.
struct TOutputWatch {
    // The link's file descriptor (POSIX), or the event that the read kept pending on the
    // reader's output sets (Windows).
    std::intptr_t Handle;
    // Output is there already, to be read without a wait: the handle may not tell of it.
    bool Ready;
};

// How long one send to a reader may take. A request is a few hundred bytes that the link takes
// at once; one that cannot be sent in this time goes to a reader that is stuck.
inline constexpr std::chrono::milliseconds SendLimit = std::chrono::seconds(2);

class TReaderProcess {
public:
    // Starts program with no arguments, in a process group of its own where there are such,
    // and bound to end when the launcher ends (asked to, as EndInTheBackground asks, where it
    // can be). Throws std::runtime_error naming the program
    // when it cannot be started.
    explicit TReaderProcess(const std::string& program);
    ~TReaderProcess();
    TReaderProcess(const TReaderProcess&) = delete;
    TReaderProcess& operator=(const TReaderProcess&) = delete;

    // Writes all of bytes by deadline; false when the reader no longer takes input (it has
    // ended) or has not taken it all by then, and its input is closed then: a message cut short
    // is never followed by another.
    bool Send(std::string_view bytes, std::chrono::steady_clock::time_point deadline);

    // What the reader has written since the last call, without waiting (possibly nothing);
    // nullopt once its output has ended.
    std::optional<std::string> ReadAvailable();

    // What to watch for the reader's output, readied for the watch: on Windows a read is left
    // pending on it, whose completion sets the event.
    TOutputWatch WatchOutput();

    // Ends the reader's input after what has been sent: it answers the reads it already has,
    // then ends by itself.
    void CloseInput();

    // How the process ended, as "signal 11" or "exit code 3", once it has; nullopt, without
    // waiting, while it still runs.
    std::optional<std::string> EndStatus();

    // Waits until deadline for the process to end by itself, ends it then if it still runs, and
    // says how it ended, as EndStatus does.
    std::string EndBy(std::chrono::steady_clock::time_point deadline);

    // Ends the process at once, if it still runs, and reaps it.
    void Kill();

    // Asks the reader to end and lets it go: it ends by itself, at once between two reads or
    // right after the read it is in (reader_end_request.h), and is reaped in the background
    // then; one still running at deadline (its read's watchdog) is killed. The object has no
    // process any more. False, changing nothing, where a reader cannot be asked (Windows, whose
    // readers the caller ends as before).
    bool EndInTheBackground(std::chrono::steady_clock::time_point deadline);

private:
    friend std::optional<std::size_t> WaitForOutput(const std::vector<TReaderProcess*>& readers,
                                                    std::chrono::milliseconds timeout);
    struct THandles;
    std::unique_ptr<THandles> handles_;
};

// Waits until one of readers has output to read or has ended its output, for at most timeout.
// Gives the index of one such reader, or nullopt after the timeout.
std::optional<std::size_t> WaitForOutput(const std::vector<TReaderProcess*>& readers,
                                         std::chrono::milliseconds timeout);

} // namespace nuvro
