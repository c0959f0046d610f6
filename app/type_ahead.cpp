#include "type_ahead.h"

#include <QStringList>

namespace nuvro {

TTypeAhead::TTypeAhead(Clock clock) : clock_(std::move(clock)) {}

const QString& TTypeAhead::Type(const QString& character) {
    const auto now = clock_();
    if (previousCharacter_ && now - *previousCharacter_ >= Pause) {
        prefix_.clear();
    }
    previousCharacter_ = now;
    prefix_ += character;
    return prefix_;
}

// Backspace is no typed character: it neither empties the prefix after a pause nor restarts
// the pause, so the next character is timed from the character typed before it.
const QString& TTypeAhead::Backspace() {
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
