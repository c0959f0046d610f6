// libFuzzer target: both decoders of the reader link take any bytes, in any pieces, and either
// give messages or refuse them with EProtocolError, never anything else.

#include "reader_protocol.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte chooses where the stream is cut in two.
    const std::size_t cut = size == 0 ? 0 : data[0] % size;
    try {
        nuvro::TRequestDecoder requests;
        requests.Feed(bytes.substr(0, cut));
        requests.Feed(bytes.substr(cut));
    } catch (const nuvro::EProtocolError&) {
    }
    try {
        nuvro::TAnswerDecoder answers;
        for (const auto& answer : answers.Feed(bytes)) {
            // Whatever decodes encodes again.
            nuvro::EncodeAnswer(answer);
        }
    } catch (const nuvro::EProtocolError&) {
    }
    return 0;
}
