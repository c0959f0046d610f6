#pragma once
// The company reader program behind a wrapper that records the process id of every start, so
// that tests can tell which readers a scan started and that none is left (POSIX: a shell script
// that execs the reader, keeping its process id), and when asked what each one was sent.

#include "temporary_folder.h"

#include <chrono>
#include <string>
#include <vector>

namespace nuvro::test {

// What the wrapper records of each reader besides its process id.
enum class TRecording {
    Starts,
    // The bytes the launcher sends it too, passed on by request_recorder, which stands in the
    // reader's place and runs it as its child.
    Requests,
};

class TRecordedReader {
public:
    explicit TRecordedReader(const std::string& readerProgram,
                             TRecording recording = TRecording::Starts);

    // The program to start in the reader's place.
    std::string Program() const;
    // The process ids of every reader started so far, in the order of their starts.
    std::vector<long> StartedIds() const;
    // What the launcher sent the reader started as id, with TRecording::Requests.
    std::string RequestBytes(long id) const;

private:
    TTemporaryFolder folder_;
};

// Expects every one of ids to be gone (ended and reaped).
void ExpectNoReaderLeft(const std::vector<long>& ids);
// The same once each of ids is gone or limit has passed: a reader asked to end while inside a
// read ends after that read, or at its own bound.
void ExpectReadersGoneWithin(const std::vector<long>& ids, std::chrono::milliseconds limit);

} // namespace nuvro::test
