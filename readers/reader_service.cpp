#include "reader_service.h"

#include <optional>
#include <string>

namespace nuvro {

namespace {

// How many of count bytes could be read into the end of into (fewer only at the input's end).
std::size_t ReadUpTo(std::FILE* in, std::string& into, std::size_t count) {
    const std::size_t start = into.size();
    into.resize(start + count);
    const std::size_t got = std::fread(into.data() + start, 1, count, in);
    into.resize(start + got);
    return got;
}

[[noreturn]] void CutShort() {
    throw EProtocolError("Malformed message from the launcher: its input ended inside a message");
}

// The bytes of the next message, or nothing at the end of the input.
std::optional<std::string> NextMessage(std::FILE* in) {
    std::string bytes;
    const std::size_t got = ReadUpTo(in, bytes, MessageHeaderSize);
    if (got == 0) {
        return std::nullopt;
    }
    if (got < MessageHeaderSize) {
        CutShort();
    }
    std::uint32_t length = 0;
    for (int i = 4; i >= 1; --i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[i]);
    }
    // Left to the decoder to refuse: reading such a body first would wait for bytes that are
    // not coming.
    if (length > MaxMessageBodySize) {
        return bytes;
    }
    if (ReadUpTo(in, bytes, length) < length) {
        CutShort();
    }
    return bytes;
}

bool Answer(std::FILE* out, const TAnswer& answer) {
    const std::string bytes = EncodeAnswer(answer);
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

// A failure's message as it goes to the launcher; one too long for a message is cut to fit.
TAnswer FailureOf(std::string message) {
    constexpr std::size_t room = MaxMessageBodySize - 4;
    if (message.size() > room) {
        message.resize(room);
    }
    return TFailureAnswer{std::move(message)};
}

} // namespace

int ServeCompanyReads(std::FILE* in, std::FILE* out, const TCompanyFileRead& readCompany) {
    TRequestDecoder decoder;
    std::optional<TCredentials> credentials;
    try {
        while (const auto bytes = NextMessage(in)) {
            for (TRequest& request : decoder.Feed(*bytes)) {
                if (auto* account = std::get_if<TCredentialsMessage>(&request)) {
                    credentials = std::move(account->Credentials);
                    continue;
                }
                if (!credentials) {
                    throw EProtocolError("Malformed message from the launcher: a read before "
                                         "the credentials");
                }
                const std::string& path = std::get<TReadRequest>(request).Path;
                TAnswer answer = TFailureAnswer{};
                try {
                    answer = TCompanyAnswer{readCompany(path, *credentials)};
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
