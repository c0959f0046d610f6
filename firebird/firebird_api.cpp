#include "firebird_api.h"

#include "database_error.h"

namespace nuvro {

std::string TFirebirdApi::StatusMessage(const ISC_STATUS* status) const {
    std::string message;
    const ISC_STATUS* cursor = status;
    char line[1024];
    while (interpret(line, sizeof line, &cursor) > 0) {
        if (!message.empty()) {
            message += '\n';
        }
        message += line;
    }
    return message;
}

void TFirebirdApi::Check(const ISC_STATUS* status) const {
    if (status[0] == 1 && status[1] != 0) {
        throw EDatabaseError(StatusMessage(status));
    }
}

} // namespace nuvro
