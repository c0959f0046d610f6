#pragma once
// The messages between the launcher and its company readers: the launcher sends the database
// account once and then one path per read; a reader answers each path with the company's trade
// name and tax id or the exact message of its failure, after a note that it waits for the file
// when another program has it open. An answer names no path: the launcher keeps the one it sent,
// so a reader has no say in which file the business application opens.
//
// A message is one kind byte, the body's length (4 bytes, little-endian) and the body: its
// fields, each a 4-byte little-endian length and that many bytes. Every kind has a fixed number
// of fields.

#include "database_account.h"
#include "reader_limits.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nuvro {

// A message broken or too long for the pipe; the text says which way and why.
class EProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message that breaks the rules below, from sender ("launcher" or "company reader"): its text
// is "Malformed message from the SENDER: WHY".
EProtocolError MalformedMessage(std::string_view sender, std::string_view why);
inline constexpr const char* LauncherSender = "launcher";
inline constexpr const char* ReaderSender = "company reader";

inline constexpr std::size_t MessageHeaderSize = 5;

// Launcher to reader.
struct TCredentialsMessage {
    TCredentials Credentials;
};
struct TReadRequest {
    std::string Path;
};
// Reader to launcher. The record's path is the launcher's, from the read it asked for.
struct TCompanyAnswer {
    std::string Nome;
    std::string Documento;
};
struct TFailureAnswer {
    std::string Message;
};
// Not an answer: the file being read is open in another program, and the reader waits for it
// before it answers.
struct THeldFileNote {};

using TRequest = std::variant<TCredentialsMessage, TReadRequest>;
using TAnswer = std::variant<TCompanyAnswer, TFailureAnswer, THeldFileNote>;

// The bytes of one message. Throw EProtocolError when the message would be too long, or when
// a path or a credential holds a NUL byte, which the client library would cut it at.
std::string EncodeRequest(const TRequest& request);
std::string EncodeAnswer(const TAnswer& answer);

// Takes the bytes of a stream in pieces of any size and gives each complete message once all
// of its bytes have come. A malformed or oversized message throws EProtocolError naming the
// sender (a header of an unknown kind or an oversized length at once, as its body may never
// come); the decoder is unusable after that, as the stream has lost its framing.
template <typename Message> class TMessageDecoder {
public:
    std::vector<Message> Feed(std::string_view bytes);
    // As Feed, appending the messages to messages: those that came whole before a malformed
    // one are there when it throws.
    void FeedInto(std::string_view bytes, std::vector<Message>& messages);
    // True when no part of a message is waiting for its remaining bytes.
    bool Idle() const { return pending_.empty(); }
    // How many more bytes complete the message begun (or the next header): a blocking read of
    // exactly these never waits for bytes the sender has not sent yet.
    std::size_t Missing() const;

private:
    std::string pending_;
};

using TRequestDecoder = TMessageDecoder<TRequest>;
using TAnswerDecoder = TMessageDecoder<TAnswer>;

extern template class TMessageDecoder<TRequest>;
extern template class TMessageDecoder<TAnswer>;

} // namespace nuvro
