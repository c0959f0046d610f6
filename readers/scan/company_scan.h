#pragma once
// The scan of the data folder through reader processes: several files are read at once, and
// the outcome is exactly that of reading them one by one in the order the folder lists them.
// A reader is sent the files of one owner only: code that a crafted file got to run inside a
// reader reaches no file of another account, as the reader writes only its owner's files.

#include "database_account.h"
#include "empresa.h"
#include "file_identity.h"
#include "reader_process.h"
#include "reader_protocol.h"
#include "scan_outcome.h"
#include "secret_text.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nuvro {

// How long a reader may take over one file before it is ended and the file fails.
inline constexpr std::chrono::milliseconds AnswerLimit = std::chrono::seconds(60);

// When the readers after the first one start.
enum class TExtraReaders {
    // With the first: every reader from the start.
    AtOnce,
    // Once the first reader's answers show that the files left would keep the readers busy
    // for longer than a new reader takes to start, or after ExtraReadersAfter. A reader's start
    // (loading the client and the engine) is costly; with a few files, a second one starting
    // beside the first and beside the window's own start only slows both down. A file whose
    // owner has no reader yet starts one at once all the same, while there are fewer readers
    // than the scan's number: that owner's files need a reader of their own anyway, and
    // started now it starts beside the first instead of after it.
    WhenWorthIt,
};

// The latest the other readers start, when the first answers are slow in coming.
inline constexpr std::chrono::milliseconds ExtraReadersAfter = std::chrono::seconds(1);

// Whether the readers after the first are worth starting, judged by the first reader's first
// two answers (each timed from the scan's start): the first came after the reader's start and
// one read, the second after one more read. Worth it when the reads of the files left, shared
// among all the readers, outlast the start of one more.
bool ExtraReadersWorthIt(std::chrono::steady_clock::duration firstAnswer,
                         std::chrono::steady_clock::duration secondAnswer, std::size_t filesLeft,
                         std::size_t readers);

// How long the readers still at work when the scan ends get to finish the reads they were
// sent and end by themselves, before they are asked to end right after the read they are in
// (and killed only at that read's watchdog) while the scan goes on without them.
inline constexpr std::chrono::milliseconds ReaderEndGrace = std::chrono::seconds(2);

// As many readers as the machine has cores, at most 4.
std::size_t DefaultReaderCount();

struct TScanSettings {
    std::string ReaderProgram;
    // The most readers at once.
    std::size_t ReaderCount = 1;
    // Asked once, when the first file is handed to a reader; its error fails the first file.
    std::function<TCredentials()> Credentials;
    std::chrono::milliseconds AnswerLimit = nuvro::AnswerLimit;
    TExtraReaders ExtraReaders = TExtraReaders::AtOnce;
    std::chrono::milliseconds ExtraReadersAfter = nuvro::ExtraReadersAfter;
};

// The file a reader has spent longest on, and how long.
struct TSlowRead {
    std::string Path;
    std::chrono::steady_clock::duration Time;
    // The reader waits for it: another program has it open.
    bool Held = false;
};

// A reader's output for an event loop to watch (TReaderProcess::WatchOutput).
struct TWatchedOutput {
    // The reader's number in the scan, never given to another: a handle's value may come back
    // for a later reader.
    std::uint64_t Reader;
    std::intptr_t Handle;
};

// What the scan waits for until it is next due, for a caller that waits in an event loop of its
// own and then calls Advance(0) (or, once the outcome is settled, ReadersEnded(0)).
struct TScanWait {
    // Due when one of these has something to read.
    std::vector<TWatchedOutput> Outputs;
    // Due by then whatever the readers say: a read's answer limit, the start of the readers
    // after the first, a look at the readers whose output has ended. Already past when output
    // is there to be taken.
    std::optional<std::chrono::steady_clock::time_point> Deadline;
};

class TCompanyScan {
public:
    // Starts the readers (no more than there are files; only the first one when the settings
    // say the others start when worth it) and hands them their first files. Later a file goes to
    // the reader that has another name of it, else to the least busy reader of its owner (or
    // one not yet sent a file), else to a new reader while the readers are fewer than the
    // scan's number; else a reader of another owner with nothing queued is told to end to make
    // room, or the file waits for one to be done.
    TCompanyScan(TScanSettings settings, std::vector<std::string> paths);
    // Ends every reader still running (EndReaders).
    ~TCompanyScan();
    TCompanyScan(const TCompanyScan&) = delete;
    TCompanyScan& operator=(const TCompanyScan&) = delete;

    // Takes in what the readers answered, waiting up to wait for something to happen, and
    // hands out further files. True once the outcome is settled; the readers are told to end
    // then (ReadersEnded says when they have).
    bool Advance(std::chrono::milliseconds wait);
    bool Finished() const;
    // What to wait for before the next Advance(0), in place of the wait Advance would do; once
    // the readers are being ended, before the next ReadersEnded(0).
    TScanWait NextWait();

    // Files answered so far, and all files.
    std::size_t Answered() const { return answered_; }
    std::size_t Total() const { return files_.size(); }
    // The file waited for longest, when another program has one open; else the one read
    // longest.
    std::optional<TSlowRead> SlowestRead() const;

    // Only once Finished(). Each record's path is the one its reader was sent.
    TScanOutcome TakeOutcome();

    // Tells every reader to end: each one's input is closed, and it ends by itself once it has
    // answered the reads it was sent. Any still running ReaderEndGrace after the first call is
    // asked to end after its read and let go (TReaderProcess::EndInTheBackground).
    void BeginEndingReaders();
    // Tells the readers to end, as BeginEndingReaders does, and waits up to wait for them; true
    // once none is left.
    bool ReadersEnded(std::chrono::milliseconds wait);
    // Ends every reader (or lets it go, as ReadersEnded does), waiting at most ReaderEndGrace.
    void EndReaders();

private:
    enum class TFileState {
        Waiting, // not yet handed to a reader
        Sent,    // in a reader's queue
        Settled, // its record or its failure is known
    };
    struct TFile {
        std::string Path;
        TFileState State = TFileState::Waiting;
        // Looked up when the file is handed out; nullopt when it cannot be told.
        std::optional<TFileIdentity> Identity;
        // Once settled: the trade name and tax id, or the message of the file's failure.
        TAnswer Outcome;
    };
    struct TReader {
        std::unique_ptr<TReaderProcess> Process;
        std::uint64_t Number = 0; // in the order of their start
        TAnswerDecoder Decoder;
        std::deque<std::size_t> Queue; // files handed over, the first one being read now
        std::chrono::steady_clock::time_point Since; // when the first one's read began
        bool Introduced = false;                     // has been sent the credentials
        bool Broken = false;                         // no longer takes input
        bool FrontHeld = false; // the first one is open in another program and waited for
        // The account whose files it reads, fixed by the first file of a known owner it is
        // sent: the reader itself refuses to write the files of any other.
        std::optional<TFileOwner> Owner;
        bool MakesRoom = false; // told to end for a reader of another owner
        // Once its output has ended: how long its end status is waited for before it is killed.
        std::optional<std::chrono::steady_clock::time_point> EndDeadline;
    };

    void HandOut();
    // How many files, from the first, the outcome may still need.
    std::size_t NeededFiles() const;
    // Where the file at index must go: the reader that has another name of the same file, which
    // reads them one after the other; nullptr when no reader has it.
    TReader* ReaderWithTheSameFile(std::size_t index);
    // Whether reader may be sent a file of owner (nullopt: an owner that cannot be told).
    static bool TakesFilesOf(const TReader& reader, std::optional<TFileOwner> owner);
    // The reader with the fewest files queued of those that may read owner's files; nullptr
    // when there is none.
    TReader* LeastBusyReaderFor(std::optional<TFileOwner> owner);
    // The readers that count against the scan's number of readers.
    std::size_t ReadersAtWork() const;
    // Tells a reader with nothing queued to end, so that one for another owner can start in its
    // place once it has ended; none when those that may make room are all busy.
    void EndAnIdleReader();
    // A new reader, tried a second time when the first start fails.
    bool StartReaderTryingTwice();
    std::string RequestFor(const TReader& reader, std::size_t index);
    bool StartReader();
    // The one place a file gets its outcome. Counts as answered when a reader had it.
    void Settle(std::size_t index, TAnswer outcome);
    void TakeAnswers(std::size_t readerIndex);
    // Settles the file of each reader whose output has ended, once its end status is known.
    void SettleEndedReaders();
    void DropReader(std::size_t readerIndex);
    void EndOverdueReads();
    void StartExtraReadersWhenWorthIt();

    TScanSettings settings_;
    std::vector<TFile> files_;
    std::size_t firstFailure_;
    std::size_t next_ = 0;
    std::size_t answered_ = 0;
    // The account, encoded once for every reader; wiped with the scan.
    TSecretText credentialsMessage_;
    std::optional<std::string> startError_;
    std::vector<TReader> readers_;
    std::uint64_t startedReaders_ = 0;
    std::optional<std::chrono::steady_clock::time_point> endDeadline_;
    // For the start of the readers after the first.
    std::size_t wantedReaders_ = 0;
    bool extraReadersStarted_ = false;
    std::chrono::steady_clock::time_point started_;
    std::vector<std::chrono::steady_clock::time_point> firstAnswers_; // the first two
};

} // namespace nuvro
