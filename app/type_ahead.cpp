#include "type_ahead.h"

#include <QStringList>

namespace nuvro {

TTypeAhead::TTypeAhead(Clock clock) : clock_(std::move(clock)) {}

void TTypeAhead::StartKeystroke() {
    const auto now = clock_();
    if (previous_ && now - *previous_ >= Pause) {
        prefix_.clear();
    }
    previous_ = now;
}

const QString& TTypeAhead::Type(const QString& character) {
    StartKeystroke();
    prefix_ += character;
    return prefix_;
}

// Backspace counts as a keystroke like any typed character: after a pause it works on an
// emptied prefix, and it keeps the prefix alive for the next character.
const QString& TTypeAhead::Backspace() {
    StartKeystroke();
    if (!prefix_.isEmpty()) {
        const qsizetype last = prefix_.size() - 1;
        const bool pair = last > 0 && prefix_.at(last).isLowSurrogate();
        prefix_.chop(pair ? 2 : 1);
    }
    return prefix_;
}

std::optional<int> FindTypeAheadMatch(const QStringList& texts, const QString& prefix) {
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (texts.at(i).startsWith(prefix, Qt::CaseInsensitive)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace nuvro
