#include "reader_service.h"

#include "reader_end_request.h"

#include <optional>
#include <string>
#include <vector>

namespace nuvro {

namespace {

// The requests that the next bytes of in complete, or nothing at the end of the input between
// two messages. Only the bytes the message begun still needs are read: the launcher may be
// waiting for an answer before it sends more.
std::optional<std::vector<TRequest>> NextRequests(std::FILE* in, TRequestDecoder& decoder) {
    std::string bytes(decoder.Missing(), '\0');
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    if (got < bytes.size()) {
        if (got == 0 && decoder.Idle()) {
            return std::nullopt;
        }
        throw MalformedMessage(LauncherSender, "its input ended inside a message");
    }
    return decoder.Feed(bytes);
}

bool Answer(std::FILE* out, const TAnswer& answer) {
    const std::string bytes = EncodeAnswer(answer);
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

// A failure's message as it goes to the launcher; one too long for a message is cut to fit.
TAnswer FailureOf(std::string message) {
    if (message.size() > MaxFailureTextSize) {
        message.resize(MaxFailureTextSize);
    }
    return TFailureAnswer{std::move(message)};
}

} // namespace

int ServeCompanyReads(std::FILE* in, std::FILE* out, const TAccountReads& readsFor) {
    TRequestDecoder decoder;
    TCompanyFileRead readCompany;
    try {
        while (auto requests = NextRequests(in, decoder)) {
            for (TRequest& request : *requests) {
                if (auto* account = std::get_if<TCredentialsMessage>(&request)) {
                    readCompany = readsFor(std::move(account->Credentials));
                    continue;
                }
                if (EndRequested()) {
                    return 0;
                }
                if (!readCompany) {
                    throw MalformedMessage(LauncherSender, "a read before the credentials");
                }
                const std::string& path = std::get<TReadRequest>(request).Path;
                // A note that does not reach the launcher costs only the naming of the file in
                // the progress window: the answer still comes, or its failure shows.
                const auto waiting = [out] { Answer(out, THeldFileNote{}); };
                TAnswer answer = TFailureAnswer{};
                try {
                    TEmpresa company = readCompany(path, waiting);
                    answer = TCompanyAnswer{std::move(company.Nome), std::move(company.Documento)};
                } catch (const std::exception& error) {
                    answer = FailureOf(error.what());
                }
                if (!Answer(out, answer)) {
                    return 3;
                }
            }
        }
    } catch (const EProtocolError& error) {
        std::fprintf(stderr, "nuvro-company-reader: %s\n", error.what());
        return 3;
    }
    return 0;
}

} // namespace nuvro
