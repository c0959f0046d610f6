/*
 * Turns the requests and answers of the link into bytes and back. Encoding lays the fields out as
 * one length-prefixed body, refuses it when it is over the limit, and puts the kind byte and the
 * body's length before it. Decoding gathers stream bytes in pending_, checks each header before
 * waiting for its body, and hands a complete body to the TDirection of its message type, which
 * knows the kinds that may arrive and splits the body into fields. Both ways work with the same
 * limit and the same length format, so a change to one side needs the same change to the other.
 */
#include "reader_protocol.h"

#include <initializer_list>

namespace nuvro {

EProtocolError MalformedMessage(std::string_view sender, std::string_view why) {
    return EProtocolError("Malformed message from the " + std::string(sender) + ": " +
                          std::string(why));
}

namespace {

// These bytes travel on the pipe, so launcher and reader must agree on them. No letter serves both
// directions: a request fed to the answer decoder is refused as an unknown kind.
constexpr char CredentialsKind = 'C';
constexpr char ReadKind = 'R';
constexpr char CompanyKind = 'E';
constexpr char FailureKind = 'F';
constexpr char HeldFileKind = 'W';

// Lowest byte first, whatever the machine's byte order: 300 (0x12C) goes out as 2C 01 00 00. Only
// the low 32 bits are written; a field too long for them makes a body that Message refuses.
void AppendLength(std::string& out, std::size_t length) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
}

// The caller makes sure that four bytes lie at offset. The cast to unsigned char matters where
// char is signed: a byte such as 0xC8 would otherwise widen to a negative number and spoil the
// higher bits.
std::uint32_t LengthAt(std::string_view bytes, std::size_t offset) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[offset + i]);
    }
    return length;
}

std::string Message(char kind, std::initializer_list<std::string_view> fields,
                    const char* receiver) {
    std::string body;
    for (const std::string_view field : fields) {
        AppendLength(body, field.size());
        body.append(field);
    }
    // The fields' own lengths count too: a single field may have 65,532 bytes, as its 4-byte
    // length brings the body to exactly 65,536.
    if (body.size() > MaxMessageBodySize) {
        throw EProtocolError("Message too long for the " + std::string(receiver) + ": " +
                             std::to_string(body.size()) + " bytes (at most " +
                             std::to_string(MaxMessageBodySize) + ")");
    }
    std::string message(1, kind);
    AppendLength(message, body.size());
    return message + body;
}

// The client library would cut a path or a credential at its first NUL byte.
bool HoldsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The text names the field and never its content, so a password does not end up in an error
// message.
void RefuseNul(std::string_view text, const char* what) {
    if (HoldsNul(text)) {
        throw EProtocolError(std::string("The ") + what + " holds a NUL byte");
    }
}

// The fields of a body that must hold exactly count of them.
std::vector<std::string> Fields(std::string_view body, std::size_t count, const char* sender) {
    std::vector<std::string> fields;
    std::size_t offset = 0;
    while (fields.size() < count) {
        // offset never passes body.size(), so this subtraction and the one below cannot wrap.
        // Comparing with what is left, rather than adding length to offset, keeps a huge length
        // from overflowing.
        if (body.size() - offset < 4) {
            throw MalformedMessage(sender, "a field's length is cut short");
        }
        const std::uint32_t length = LengthAt(body, offset);
        offset += 4;
        if (length > body.size() - offset) {
            throw MalformedMessage(sender, "a field runs past the end of its message");
        }
        fields.emplace_back(body.substr(offset, length));
        offset += length;
    }
    if (offset != body.size()) {
        throw MalformedMessage(sender, "bytes after its last field");
    }
    return fields;
}

// Never returns, which lets the default branches of the Decode functions end without a value. The
// kind is shown as a number from 0 to 255, as it may not be printable.
[[noreturn]] void UnknownKind(char kind, const char* sender) {
    throw MalformedMessage(sender,
                           "unknown kind " + std::to_string(static_cast<unsigned char>(kind)));
}

// What differs between the two directions of the link: the kinds each side sends, the names
// of both ends for the messages, and how a body becomes a message.
template <typename Message> struct TDirection;

template <> struct TDirection<TRequest> {
    static constexpr const char* Sender = LauncherSender;
    static constexpr const char* Receiver = ReaderSender;
    // Must accept the same kinds as the switch in Decode: one missing here is refused at its
    // header and never reaches Decode.
    static bool KnownKind(char kind) { return kind == CredentialsKind || kind == ReadKind; }

    static TRequest Decode(char kind, std::string_view body) {
        switch (kind) {
        case CredentialsKind: {
            auto fields = Fields(body, 2, Sender);
            if (HoldsNul(fields[0]) || HoldsNul(fields[1])) {
                throw MalformedMessage(Sender, "a NUL byte in a credential");
            }
            return TCredentialsMessage{TCredentials{std::move(fields[0]), std::move(fields[1])}};
        }
        case ReadKind: {
            auto fields = Fields(body, 1, Sender);
            if (fields[0].empty() || HoldsNul(fields[0])) {
                throw MalformedMessage(Sender, "an empty path or one with a NUL byte");
            }
            return TReadRequest{std::move(fields[0])};
        }
        default:
            UnknownKind(kind, Sender);
        }
    }
};

template <> struct TDirection<TAnswer> {
    static constexpr const char* Sender = ReaderSender;
    static constexpr const char* Receiver = LauncherSender;
    static bool KnownKind(char kind) {
        return kind == CompanyKind || kind == FailureKind || kind == HeldFileKind;
    }

    static TAnswer Decode(char kind, std::string_view body) {
        switch (kind) {
        case CompanyKind: {
            auto fields = Fields(body, 2, Sender);
            return TCompanyAnswer{std::move(fields[0]), std::move(fields[1])};
        }
        case FailureKind:
            return TFailureAnswer{std::move(Fields(body, 1, Sender)[0])};
        case HeldFileKind:
            // Called for its check alone: with a count of 0, any byte in the body throws.
            Fields(body, 0, Sender);
            return THeldFileNote{};
        default:
            UnknownKind(kind, Sender);
        }
    }
};

} // namespace

std::string EncodeRequest(const TRequest& request) {
    constexpr const char* receiver = TDirection<TRequest>::Receiver;
    if (const auto* credentials = std::get_if<TCredentialsMessage>(&request)) {
        const TCredentials& account = credentials->Credentials;
        RefuseNul(account.DatabaseUserName, "database user name");
        RefuseNul(account.DatabasePassword, "database password");
        return Message(CredentialsKind, {account.DatabaseUserName, account.DatabasePassword},
                       receiver);
    }
    // With two alternatives in TRequest, this is the one left. A third would need its own branch
    // above, or std::get would throw std::bad_variant_access.
    const std::string& path = std::get<TReadRequest>(request).Path;
    RefuseNul(path, "path");
    return Message(ReadKind, {path}, receiver);
}

// Texts are not checked for NUL bytes here: the lengths delimit the fields, so such a byte arrives
// as it was sent. Whatever is neither a company nor a failure goes out as the held-file note, so a
// new alternative needs its own branch.
std::string EncodeAnswer(const TAnswer& answer) {
    constexpr const char* receiver = TDirection<TAnswer>::Receiver;
    if (const auto* company = std::get_if<TCompanyAnswer>(&answer)) {
        return Message(CompanyKind, {company->Nome, company->Documento}, receiver);
    }
    if (const auto* failure = std::get_if<TFailureAnswer>(&answer)) {
        return Message(FailureKind, {failure->Message}, receiver);
    }
    return Message(HeldFileKind, {}, receiver);
}

template <typename Message>
void TMessageDecoder<Message>::FeedInto(std::string_view bytes, std::vector<Message>& messages) {
    using Direction = TDirection<Message>;
    pending_.append(bytes);
    std::size_t offset = 0;
    while (pending_.size() - offset >= MessageHeaderSize) {
        const char kind = pending_[offset];
        // Refused at once: waiting for the body of a message that cannot be would stall.
        if (!Direction::KnownKind(kind)) {
            UnknownKind(kind, Direction::Sender);
        }
        const std::uint32_t length = LengthAt(pending_, offset + 1);
        if (length > MaxMessageBodySize) {
            throw EProtocolError(std::string("Message too long from the ") + Direction::Sender +
                                 ": " + std::to_string(length) + " bytes (at most " +
                                 std::to_string(MaxMessageBodySize) + ")");
        }
        // The body has not fully come: its header and the bytes so far stay in pending_, and the
        // next call reads the header again.
        if (pending_.size() - offset - MessageHeaderSize < length) {
            break;
        }
        // A view into pending_, valid only until the erase below; Decode copies the fields out of
        // it.
        const std::string_view body =
            std::string_view(pending_).substr(offset + MessageHeaderSize, length);
        messages.push_back(Direction::Decode(kind, body));
        offset += MessageHeaderSize + length;
    }
    // Erased once, after the loop, so that many small messages in one piece do not each shift the
    // rest. A throw above skips this, leaving messages already given in pending_.
    pending_.erase(0, offset);
}

// When a later message is malformed, the ones decoded before it in this call are lost with the
// local vector; FeedInto keeps them.
template <typename Message>
std::vector<Message> TMessageDecoder<Message>::Feed(std::string_view bytes) {
    std::vector<Message> messages;
    FeedInto(bytes, messages);
    return messages;
}

// With 3 bytes pending it gives 2, the rest of the header; with 7 pending and a body length of 6
// it gives 5 + 6 - 7 = 4.
template <typename Message> std::size_t TMessageDecoder<Message>::Missing() const {
    if (pending_.size() < MessageHeaderSize) {
        return MessageHeaderSize - pending_.size();
    }
    // Feed keeps no more than one message begun, its header already checked.
    return MessageHeaderSize + LengthAt(pending_, 1) - pending_.size();
}

// The member templates are defined only in this file and the header declares these two extern, so
// other files link to the code made here. A further message type needs its own line, besides its
// TDirection.
template class TMessageDecoder<TRequest>;
template class TMessageDecoder<TAnswer>;

} // namespace nuvro
