#include "sql_link.h"

namespace nuvro {

TSQLConnection::Link::~Link() {
    ISC_STATUS_ARRAY status{};
    Api.detach_database(status, &Handle);
}

} // namespace nuvro
