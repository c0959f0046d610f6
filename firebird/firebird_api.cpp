/*
 * Turns the status vector of a client call into text, and into an exception when it reports a
 * failure.
 */
#include "firebird_api.h"

#include "character_sets.h"
#include "database_error.h"

#include <utility>

namespace nuvro {

std::string TFirebirdApi::StatusMessage(const ISC_STATUS* status) const {
    std::string message;
    // interpret moves this copy forward through the vector and returns 0 after the last message;
    // status itself stays put.
    const ISC_STATUS* cursor = status;
    char line[1024];
    while (interpret(line, sizeof line, &cursor) > 0) {
        if (!message.empty()) {
            message += '\n';
        }
        message += ClientMessageToUtf8(line);
    }
    return message;
}

void TFirebirdApi::Check(const ISC_STATUS* status) const {
    // A leading 1 with a zero code after it is success.
    if (status[0] == 1 && status[1] != 0) {
        std::string message = StatusMessage(status);
        // A failure must never reach the user as an empty box.
        throw EDatabaseError(message.empty() ? UnmappedErrorMessage : std::move(message));
    }
}

} // namespace nuvro
