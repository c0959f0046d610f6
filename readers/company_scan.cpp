#include "company_scan.h"

#include <algorithm>

namespace nuvro {

namespace {

using Clock = std::chrono::steady_clock;

// Files handed to one reader ahead of its answers, so that it never waits for the launcher
// between two files. A failure of the first makes the rest unneeded: they come after it.
constexpr std::size_t QueueDepth = 2;

std::string LimitText(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) {
        return std::to_string(limit.count() / 1000) + " s";
    }
    return std::to_string(limit.count()) + " ms";
}

} // namespace

TCompanyScan::TCompanyScan(TScanSettings settings, std::vector<std::string> paths)
    : settings_(std::move(settings)), paths_(std::move(paths)),
      states_(paths_.size(), TState::Waiting), companies_(paths_.size()), failures_(paths_.size()),
      firstFailure_(paths_.size()), started_(Clock::now()) {
    wantedReaders_ = std::min(std::max<std::size_t>(settings_.ReaderCount, 1), paths_.size());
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
        // The first answer came after the reader's start and one read, the second after one
        // more read. Worth it when the reads left, shared among all the readers, outlast the
        // start of one more.
        const auto perFile = firstAnswers_[1] - firstAnswers_[0];
        const auto start = firstAnswers_[0] - started_ - perFile;
        const auto left = static_cast<long>(paths_.size() - answered_);
        worthIt = left * perFile > static_cast<long>(wantedReaders_) * start;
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
        startedIds_.push_back(reader.Process->Id());
        readers_.push_back(std::move(reader));
        return true;
    } catch (const std::exception& error) {
        startError_ = error.what();
        return false;
    }
}

void TCompanyScan::HandOut() {
    while (next_ < firstFailure_) {
        auto usable = [](const TReader& reader) { return !reader.Broken; };
        if (std::none_of(readers_.begin(), readers_.end(), usable)) {
            // Every reader has ended: one more, as the files before the first failure must
            // still be read.
            if (startError_ || !StartReader()) {
                Fail(next_, *startError_);
                return;
            }
        }
        auto reader = readers_.end();
        for (auto it = readers_.begin(); it != readers_.end(); ++it) {
            if (!it->Broken &&
                (reader == readers_.end() || it->Queue.size() < reader->Queue.size())) {
                reader = it;
            }
        }
        if (reader->Queue.size() >= QueueDepth) {
            return;
        }
        std::string request;
        try {
            if (credentialsMessage_.empty()) {
                credentialsMessage_ = EncodeRequest(TCredentialsMessage{settings_.Credentials()});
            }
            request = EncodeRequest(TReadRequest{paths_[next_]});
        } catch (const std::exception& error) {
            Fail(next_, error.what());
            return;
        }
        if (!reader->Introduced) {
            request = credentialsMessage_ + request;
            reader->Introduced = true;
        }
        if (!reader->Process->Send(request)) {
            // It has ended; what it still had to say is read before its end is taken in.
            reader->Broken = true;
            continue;
        }
        if (reader->Queue.empty()) {
            reader->Since = Clock::now();
        }
        reader->Queue.push_back(next_);
        states_[next_] = TState::Reading;
        ++next_;
    }
}

bool TCompanyScan::Advance(std::chrono::milliseconds wait) {
    if (Finished()) {
        EndReaders();
        return true;
    }
    const auto now = Clock::now();
    std::chrono::milliseconds timeout = wait;
    std::vector<TReaderProcess*> processes;
    for (const TReader& reader : readers_) {
        processes.push_back(reader.Process.get());
        if (!reader.Queue.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                reader.Since + settings_.AnswerLimit - now);
            timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
        }
    }
    if (const auto ready = WaitForOutput(processes, timeout)) {
        TakeAnswers(*ready);
    }
    EndOverdueReads();
    HandOut();
    StartExtraReadersWhenWorthIt();
    if (Finished()) {
        EndReaders();
        return true;
    }
    return false;
}

bool TCompanyScan::Finished() const {
    for (std::size_t i = 0; i < firstFailure_; ++i) {
        if (states_[i] != TState::Read) {
            return false;
        }
    }
    return true;
}

void TCompanyScan::Fail(std::size_t index, std::string message) {
    states_[index] = TState::Failed;
    failures_[index] = std::move(message);
    firstFailure_ = std::min(firstFailure_, index);
}

void TCompanyScan::TakeAnswers(std::size_t readerIndex) {
    TReader& reader = readers_[readerIndex];
    const auto bytes = reader.Process->ReadAvailable();
    if (!bytes) {
        const std::string status = reader.Process->EndStatus();
        if (!reader.Queue.empty()) {
            const std::size_t index = reader.Queue.front();
            Fail(index, "The database engine stopped while reading " + paths_[index] + " (" +
                            status + ")");
            ++answered_;
        }
        DropReader(readerIndex);
        return;
    }
    try {
        for (TAnswer& answer : reader.Decoder.Feed(*bytes)) {
            if (reader.Queue.empty()) {
                throw EProtocolError("Malformed message from the company reader: an answer to "
                                     "no read");
            }
            const std::size_t index = reader.Queue.front();
            reader.Queue.pop_front();
            reader.Since = Clock::now();
            ++answered_;
            if (firstAnswers_.size() < 2) {
                firstAnswers_.push_back(reader.Since);
            }
            if (auto* company = std::get_if<TCompanyAnswer>(&answer)) {
                companies_[index] = std::move(company->Company);
                states_[index] = TState::Read;
            } else {
                Fail(index, std::move(std::get<TFailureAnswer>(answer).Message));
            }
        }
    } catch (const EProtocolError& error) {
        // The link has lost its framing: the reader can no longer be believed.
        if (!reader.Queue.empty()) {
            Fail(reader.Queue.front(), error.what());
            ++answered_;
        }
        DropReader(readerIndex);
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
            Fail(index,
                 "No answer from " + paths_[index] + " after " + LimitText(settings_.AnswerLimit));
            ++answered_;
            DropReader(i);
        }
    }
}

std::optional<TSlowRead> TCompanyScan::SlowestRead() const {
    std::optional<TSlowRead> slowest;
    const auto now = Clock::now();
    for (const TReader& reader : readers_) {
        if (!reader.Queue.empty() && (!slowest || now - reader.Since > slowest->Time)) {
            slowest = TSlowRead{paths_[reader.Queue.front()], now - reader.Since};
        }
    }
    return slowest;
}

TScanOutcome TCompanyScan::TakeOutcome() {
    TScanOutcome outcome;
    for (std::size_t i = 0; i < firstFailure_; ++i) {
        outcome.Companies.push_back(std::move(companies_[i]));
    }
    if (firstFailure_ < paths_.size()) {
        outcome.Failure = failures_[firstFailure_];
    }
    return outcome;
}

void TCompanyScan::EndReaders() {
    // Not killed outright: a reader killed inside the engine can leave a mutex in the engine's
    // shared memory locked, and every later engine user of the machine then waits on it for
    // good. A reader that ends by itself leaves between two reads, with every lock released.
    for (TReader& reader : readers_) {
        reader.Process->CloseInput();
    }
    const auto deadline = Clock::now() + ReaderEndGrace;
    for (TReader& reader : readers_) {
        reader.Process->EndBy(deadline);
    }
    readers_.clear();
}

} // namespace nuvro
