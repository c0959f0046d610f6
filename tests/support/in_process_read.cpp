/*
 * Reads one company record directly and turns the outcome into text; the reader is made outside
 * the try, so a failure to construct it propagates instead of becoming an answer.
 */
#include "in_process_read.h"

#include "client_library.h"
#include "company_reader.h"
#include "test_account.h"

#include <exception>

namespace nuvro::test {

std::string ReadInThisProcess(const std::string& path) {
    TCompanyReader reader(DefaultClientLibraryFileName, TestAccount);
    try {
        reader.ReadCompany(path);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "read";
}

} // namespace nuvro::test
