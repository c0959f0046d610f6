#include "company_scan.h"

#include "secret_text.h"

#include <algorithm>
#include <thread>

namespace nuvro {

std::size_t DefaultReaderCount() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

namespace {

using Clock = std::chrono::steady_clock;

// Files handed to one reader ahead of its answers, so that it never waits for the launcher
// between two files. A failure of the first makes the rest unneeded: they come after it.
constexpr std::size_t QueueDepth = 2;

// How often a reader whose output has ended is looked at until its end status is known: it
// normally ends within a millisecond or two of its output.
constexpr std::chrono::milliseconds EndStatusInterval(2);

std::string LimitText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000) + " s";
    }
    return std::to_string(limit.count()) + " ms";
}

} // namespace

bool ExtraReadersWorthIt(Clock::duration firstAnswer, Clock::duration secondAnswer,
                         std::size_t filesLeft, std::size_t readers) {
    const auto perFile = secondAnswer - firstAnswer;
    const auto start = firstAnswer - perFile;
    return static_cast<long>(filesLeft) * perFile > static_cast<long>(readers) * start;
}

TCompanyScan::TCompanyScan(TScanSettings settings, std::vector<std::string> paths)
    : settings_(std::move(settings)), firstFailure_(paths.size()), started_(Clock::now()) {
    files_.reserve(paths.size());
    for (std::string& path : paths) {
        files_.push_back(TFile{std::move(path), TFileState::Waiting, std::nullopt, {}});
    }
    wantedReaders_ = std::min(std::max<std::size_t>(settings_.ReaderCount, 1), files_.size());
    extraReadersStarted_ = settings_.ExtraReaders == TExtraReaders::AtOnce;
    const std::size_t count =
        extraReadersStarted_ ? wantedReaders_ : std::min<std::size_t>(wantedReaders_, 1);
    for (std::size_t i = 0; i < count && StartReader(); ++i) {
    }
    HandOut();
}

void TCompanyScan::StartExtraReadersWhenWorthIt() {
    if (extraReadersStarted_ || Finished()) {
        return;
    }
    const auto now = Clock::now();
    bool worthIt = now - started_ >= settings_.ExtraReadersAfter;
    if (!worthIt && firstAnswers_.size() == 2) {
        worthIt = ExtraReadersWorthIt(firstAnswers_[0] - started_, firstAnswers_[1] - started_,
                                      files_.size() - answered_, wantedReaders_);
    }
    if (!worthIt) {
        return;
    }
    extraReadersStarted_ = true;
    while (readers_.size() < wantedReaders_ && StartReader()) {
    }
    HandOut();
}

TCompanyScan::~TCompanyScan() {
    EndReaders();
}

bool TCompanyScan::StartReader() {
    try {
        TReader reader;
        reader.Process = std::make_unique<TReaderProcess>(settings_.ReaderProgram);
        reader.Number = startedReaders_++;
        readers_.push_back(std::move(reader));
        return true;
    } catch (const std::exception& error) {
        startError_ = error.what();
        return false;
    }
}

bool TCompanyScan::StartReaderTryingTwice() {
    // A start can fail for a passing reason (the system short of processes or memory for a
    // moment); the file fails only when a second try fails too.
    return StartReader() || StartReader();
}

std::size_t TCompanyScan::NeededFiles() const {
    std::size_t needed = firstFailure_;
    // A reader whose output has ended fails the file it was reading, once its end status is
    // known; the files after that one are not needed.
    for (const TReader& reader : readers_) {
        if (reader.EndDeadline && !reader.Queue.empty()) {
            needed = std::min(needed, reader.Queue.front());
        }
    }
    return needed;
}

void TCompanyScan::HandOut() {
    while (next_ < NeededFiles()) {
        TFile& file = files_[next_];
        if (!file.Identity) {
            file.Identity = FileIdentityOf(file.Path);
        }
        const std::optional<TFileOwner> owner = file.Identity ? file.Identity->Owner : std::nullopt;
        TReader* reader = ReaderWithTheSameFile(next_);
        if (reader != nullptr && (reader->Broken || !TakesFilesOf(*reader, owner))) {
            // It may still have the file open; the file's next name waits until it has ended,
            // or until it is done with the file when the file has changed owner in between.
            return;
        }
        if (reader == nullptr) {
            reader = LeastBusyReaderFor(owner);
        }
        if (reader == nullptr) {
            // No reader may have this owner's files: one more, as the files before the first
            // failure must still be read, when there is room for it.
            if (ReadersAtWork() >= wantedReaders_) {
                EndAnIdleReader();
                return;
            }
            if (!StartReaderTryingTwice()) {
                Settle(next_, TFailureAnswer{*startError_});
                return;
            }
            reader = &readers_.back();
        }
        if (reader->Queue.size() >= QueueDepth) {
            return;
        }
        // The first request to a reader carries the account.
        TSecretText request;
        try {
            request = RequestFor(*reader, next_);
        } catch (const std::exception& error) {
            Settle(next_, TFailureAnswer{error.what()});
            return;
        }
        reader->Introduced = true;
        if (!reader->Owner) {
            // Before the send: a send cut short may have reached the reader all the same.
            reader->Owner = owner;
        }
        if (!reader->Process->Send(request.Get(), Clock::now() + SendLimit)) {
            // It has ended, or takes no input; what it still has to say is read before its end
            // is taken in.
            reader->Broken = true;
            continue;
        }
        if (reader->Queue.empty()) {
            reader->Since = Clock::now();
        }
        reader->Queue.push_back(next_);
        files_[next_].State = TFileState::Sent;
        ++next_;
    }
}

TCompanyScan::TReader* TCompanyScan::ReaderWithTheSameFile(std::size_t index) {
    const std::optional<TFileIdentity>& identity = files_[index].Identity;
    if (!identity) {
        return nullptr;
    }
    for (TReader& reader : readers_) {
        for (const std::size_t queued : reader.Queue) {
            if (files_[queued].Identity == identity) {
                return &reader;
            }
        }
    }
    return nullptr;
}

bool TCompanyScan::TakesFilesOf(const TReader& reader, std::optional<TFileOwner> owner) {
    return !owner || !reader.Owner || reader.Owner == owner;
}

TCompanyScan::TReader* TCompanyScan::LeastBusyReaderFor(std::optional<TFileOwner> owner) {
    // Between readers as busy, one whose owner is fixed comes first: a reader not yet sent a
    // file of a known owner is kept for an owner that has no reader.
    const auto load = [](const TReader& reader) {
        return std::pair(reader.Queue.size(), !reader.Owner.has_value());
    };
    TReader* least = nullptr;
    for (TReader& reader : readers_) {
        if (!reader.Broken && TakesFilesOf(reader, owner) &&
            (least == nullptr || load(reader) < load(*least))) {
            least = &reader;
        }
    }
    return least;
}

std::size_t TCompanyScan::ReadersAtWork() const {
    // A reader that has broken down is dropped once its end is known and takes no place; one
    // told to end for another owner's files does until it has ended, so that the readers never
    // outnumber the scan's count.
    return static_cast<std::size_t>(
        std::count_if(readers_.begin(), readers_.end(),
                      [](const TReader& reader) { return !reader.Broken || reader.MakesRoom; }));
}

void TCompanyScan::EndAnIdleReader() {
    const auto readersOfItsOwner = [this](const TReader& reader) {
        return std::count_if(readers_.begin(), readers_.end(), [&](const TReader& other) {
            return !other.Broken && other.Owner == reader.Owner;
        });
    };
    // While an owner has more than one reader, only such a reader makes room: an owner left
    // without one would take another's in turn. So with no more owners than readers, an owner
    // keeps a reader once it has one, and each owner costs at most one such end.
    const bool shared = std::any_of(readers_.begin(), readers_.end(), [&](const TReader& reader) {
        return !reader.Broken && readersOfItsOwner(reader) > 1;
    });
    for (TReader& reader : readers_) {
        if (!reader.Broken && reader.Queue.empty() && (!shared || readersOfItsOwner(reader) > 1)) {
            // Ended as at the end of the scan, between two reads; it has nothing left to answer,
            // so its end is waited for as that of a reader whose output has ended.
            reader.Process->CloseInput();
            reader.Broken = true;
            reader.MakesRoom = true;
            reader.EndDeadline = Clock::now() + ReaderEndGrace;
            return;
        }
    }
    // The readers that may make room are at work: the first to be done is ended then.
}

// The bytes that ask reader for the file at index; a reader not yet introduced gets the
// credentials first. Throws the credentials' error or the protocol's.
std::string TCompanyScan::RequestFor(const TReader& reader, std::size_t index) {
    if (credentialsMessage_.Empty()) {
        TCredentialsMessage account{settings_.Credentials()};
        credentialsMessage_ = EncodeRequest(account);
        WipeText(account.Credentials.DatabasePassword);
    }
    std::string request = EncodeRequest(TReadRequest{files_[index].Path});
    return reader.Introduced ? request : credentialsMessage_.Get() + request;
}

bool TCompanyScan::Advance(std::chrono::milliseconds wait) {
    if (Finished()) {
        BeginEndingReaders();
        return true;
    }
    const auto now = Clock::now();
    std::chrono::milliseconds timeout = wait;
    // The readers whose output is still open, by their place in readers_.
    std::vector<TReaderProcess*> processes;
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        const TReader& reader = readers_[i];
        if (reader.EndDeadline) {
            timeout = std::min(timeout, EndStatusInterval);
            continue;
        }
        processes.push_back(reader.Process.get());
        places.push_back(i);
        if (!reader.Queue.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                reader.Since + settings_.AnswerLimit - now);
            timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
        }
    }
    if (const auto ready = WaitForOutput(processes, timeout)) {
        TakeAnswers(places[*ready]);
    }
    SettleEndedReaders();
    EndOverdueReads();
    HandOut();
    StartExtraReadersWhenWorthIt();
    if (Finished()) {
        BeginEndingReaders();
        return true;
    }
    return false;
}

TScanWait TCompanyScan::NextWait() {
    TScanWait wait;
    const auto now = Clock::now();
    const auto dueBy = [&wait](Clock::time_point at) {
        wait.Deadline = wait.Deadline ? std::min(*wait.Deadline, at) : at;
    };
    if (endDeadline_) {
        // Looked at as often as ReadersEnded looks at them while it waits.
        dueBy(std::min(now + EndStatusInterval, *endDeadline_));
        return wait;
    }
    // The same as the wait in Advance.
    for (const TReader& reader : readers_) {
        if (reader.EndDeadline) {
            dueBy(now + EndStatusInterval);
            continue;
        }
        const TOutputWatch output = reader.Process->WatchOutput();
        wait.Outputs.push_back(TWatchedOutput{reader.Number, output.Handle});
        if (output.Ready) {
            dueBy(now);
        }
        if (!reader.Queue.empty()) {
            dueBy(reader.Since + settings_.AnswerLimit);
        }
    }
    if (!extraReadersStarted_) {
        dueBy(started_ + settings_.ExtraReadersAfter);
    }
    return wait;
}

bool TCompanyScan::Finished() const {
    for (std::size_t i = 0; i < firstFailure_; ++i) {
        if (files_[i].State != TFileState::Settled) {
            return false;
        }
    }
    return true;
}

void TCompanyScan::Settle(std::size_t index, TAnswer outcome) {
    TFile& file = files_[index];
    // A file that failed before any reader had it (no credentials, no reader) has no answer.
    if (file.State == TFileState::Sent) {
        ++answered_;
    }
    file.State = TFileState::Settled;
    if (std::holds_alternative<TFailureAnswer>(outcome)) {
        firstFailure_ = std::min(firstFailure_, index);
    }
    file.Outcome = std::move(outcome);
}

void TCompanyScan::TakeAnswers(std::size_t readerIndex) {
    TReader& reader = readers_[readerIndex];
    const auto bytes = reader.Process->ReadAvailable();
    if (!bytes) {
        // Its file is settled once the process has ended and says how (SettleEndedReaders),
        // without the window waiting for it here.
        reader.Broken = true;
        reader.EndDeadline = Clock::now() + ReaderEndGrace;
        return;
    }
    std::vector<TAnswer> answers;
    std::optional<std::string> malformed;
    try {
        reader.Decoder.FeedInto(*bytes, answers);
    } catch (const EProtocolError& error) {
        // The link has lost its framing: the reader can no longer be believed, but the answers
        // that came whole before the break stand.
        malformed = error.what();
    }
    for (TAnswer& answer : answers) {
        if (reader.Queue.empty()) {
            malformed = MalformedMessage(ReaderSender, "an answer to no read").what();
            break;
        }
        if (std::holds_alternative<THeldFileNote>(answer)) {
            reader.FrontHeld = true;
            continue;
        }
        const std::size_t index = reader.Queue.front();
        reader.Queue.pop_front();
        reader.Since = Clock::now();
        reader.FrontHeld = false;
        if (firstAnswers_.size() < 2) {
            firstAnswers_.push_back(reader.Since);
        }
        Settle(index, std::move(answer));
    }
    if (malformed) {
        if (!reader.Queue.empty()) {
            Settle(reader.Queue.front(), TFailureAnswer{*malformed});
        }
        DropReader(readerIndex);
    }
}

void TCompanyScan::SettleEndedReaders() {
    const auto now = Clock::now();
    for (std::size_t i = readers_.size(); i-- > 0;) {
        TReader& reader = readers_[i];
        if (!reader.EndDeadline) {
            continue;
        }
        std::optional<std::string> status = reader.Process->EndStatus();
        if (!status && now >= *reader.EndDeadline) {
            status = reader.Process->EndBy(now);
        }
        if (!status) {
            continue;
        }
        if (!reader.Queue.empty()) {
            const std::size_t index = reader.Queue.front();
            Settle(index, TFailureAnswer{"The database engine stopped while reading " +
                                         files_[index].Path + " (" + *status + ")"});
        }
        DropReader(i);
    }
}

void TCompanyScan::DropReader(std::size_t readerIndex) {
    readers_.erase(readers_.begin() + static_cast<std::ptrdiff_t>(readerIndex));
}

void TCompanyScan::EndOverdueReads() {
    const auto now = Clock::now();
    for (std::size_t i = readers_.size(); i-- > 0;) {
        TReader& reader = readers_[i];
        if (!reader.Queue.empty() && now - reader.Since >= settings_.AnswerLimit) {
            const std::size_t index = reader.Queue.front();
            Settle(index, TFailureAnswer{"No answer from " + files_[index].Path + " after " +
                                         LimitText(settings_.AnswerLimit)});
            DropReader(i);
        }
    }
}

std::optional<TSlowRead> TCompanyScan::SlowestRead() const {
    std::optional<TSlowRead> slowest;
    const auto now = Clock::now();
    for (const TReader& reader : readers_) {
        // A file waited for comes first: it is named at once, whatever the others take.
        if (!reader.Queue.empty() && (!slowest || std::pair(reader.FrontHeld, now - reader.Since) >
                                                      std::pair(slowest->Held, slowest->Time))) {
            slowest =
                TSlowRead{files_[reader.Queue.front()].Path, now - reader.Since, reader.FrontHeld};
        }
    }
    return slowest;
}

TScanOutcome TCompanyScan::TakeOutcome() {
    TScanOutcome outcome;
    for (std::size_t i = 0; i < firstFailure_; ++i) {
        // The path is the one the reader was sent: the answer names none, so a reader has no say
        // in which file the business application opens.
        auto& [nome, documento] = std::get<TCompanyAnswer>(files_[i].Outcome);
        outcome.Companies.push_back(
            TEmpresa{std::move(nome), std::move(documento), files_[i].Path});
    }
    if (firstFailure_ < files_.size()) {
        outcome.Failure = std::get<TFailureAnswer>(files_[firstFailure_].Outcome).Message;
    }
    return outcome;
}

void TCompanyScan::BeginEndingReaders() {
    if (endDeadline_) {
        return;
    }
    // Not killed: a reader that ends by itself leaves between two reads, with the engine's
    // files closed and its locks released. One killed inside the engine may die holding the
    // mutex of a lock table it shares with the site's other programs (ServerMode Classic), and
    // they would wait on it for good.
    for (TReader& reader : readers_) {
        reader.Process->CloseInput();
    }
    endDeadline_ = Clock::now() + ReaderEndGrace;
}

bool TCompanyScan::ReadersEnded(std::chrono::milliseconds wait) {
    BeginEndingReaders();
    const auto until = std::min(Clock::now() + wait, *endDeadline_);
    for (;;) {
        for (std::size_t i = readers_.size(); i-- > 0;) {
            TReaderProcess& process = *readers_[i].Process;
            // Its last answers are taken and dropped, so that it never waits to write them.
            process.ReadAvailable();
            if (process.EndStatus()) {
                DropReader(i);
            }
        }
        if (readers_.empty()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= *endDeadline_) {
            // Still inside a read (or a held file's wait): asked to end right after it, and
            // killed only once that read reaches its watchdog; where a reader cannot be asked,
            // killed now.
            for (TReader& reader : readers_) {
                const auto since = reader.Queue.empty() ? now : reader.Since;
                reader.Process->EndInTheBackground(since + settings_.AnswerLimit);
            }
            readers_.clear();
            return true;
        }
        if (now >= until) {
            return false;
        }
        std::this_thread::sleep_for(EndStatusInterval);
    }
}

void TCompanyScan::EndReaders() {
    while (!ReadersEnded(ReaderEndGrace)) {
    }
}

} // namespace nuvro
