// The messages between the launcher and its readers: what goes in comes out, in pieces of any
// size, and what is broken or too long is refused both ways with a message that says so.

#include "reader_protocol.h"

#include <gtest/gtest.h>
#include <string>

namespace nuvro {
namespace {

std::string Header(char kind, std::uint32_t length) {
    std::string header(1, kind);
    for (int shift = 0; shift < 32; shift += 8) {
        header.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return header;
}

std::string Field(const std::string& text) {
    return Header('\0', static_cast<std::uint32_t>(text.size())).substr(1) + text;
}

TEST(ReaderProtocol, EveryMessageComesBackAsSentEvenByteByByte) {
    const std::string requests =
        EncodeRequest(TCredentialsMessage{{"SYSDBA", "pass word=;\n"}}) +
        EncodeRequest(TReadRequest{"/opt/Nuvro/Dados/Padaria São João.Nuvro"});
    TRequestDecoder requestDecoder;
    std::vector<TRequest> decoded;
    for (const char byte : requests) {
        for (TRequest& request : requestDecoder.Feed(std::string_view(&byte, 1))) {
            decoded.push_back(std::move(request));
        }
    }
    ASSERT_EQ(decoded.size(), 2u);
    const auto& account = std::get<TCredentialsMessage>(decoded[0]).Credentials;
    EXPECT_EQ(account.DatabaseUserName, "SYSDBA");
    EXPECT_EQ(account.DatabasePassword, "pass word=;\n");
    EXPECT_EQ(std::get<TReadRequest>(decoded[1]).Path, "/opt/Nuvro/Dados/Padaria São João.Nuvro");
    EXPECT_TRUE(requestDecoder.Idle());

    // Names straight from a database may hold any byte, NUL included.
    const TCompanyAnswer company{std::string("Caf\xE9\0X", 6), "12.345.678/0001-95"};
    TAnswerDecoder answerDecoder;
    const auto answers = answerDecoder.Feed(
        EncodeAnswer(company) + EncodeAnswer(TFailureAnswer{""}) +
        EncodeAnswer(TFailureAnswer{"Field 'X' not found"}) + EncodeAnswer(THeldFileNote{}));
    ASSERT_EQ(answers.size(), 4u);
    const TCompanyAnswer& back = std::get<TCompanyAnswer>(answers[0]);
    EXPECT_EQ(back.Nome, company.Nome);
    EXPECT_EQ(back.Documento, company.Documento);
    EXPECT_EQ(std::get<TFailureAnswer>(answers[1]).Message, "");
    EXPECT_EQ(std::get<TFailureAnswer>(answers[2]).Message, "Field 'X' not found");
    EXPECT_TRUE(std::holds_alternative<THeldFileNote>(answers[3]));
}

TEST(ReaderProtocol, ANotYetCompleteMessageWaitsForItsRest) {
    const std::string bytes = EncodeRequest(TReadRequest{"/d/a.Nuvro"});
    TRequestDecoder decoder;
    EXPECT_TRUE(decoder.Feed(bytes.substr(0, 7)).empty());
    EXPECT_FALSE(decoder.Idle());
    EXPECT_EQ(decoder.Feed(bytes.substr(7)).size(), 1u);
}

// The reader reads what the message begun still needs and no more: the launcher may be
// waiting for an answer before it sends the next one.
TEST(ReaderProtocol, WhatIsMissingNeverReachesIntoTheNextMessage) {
    const std::string first = EncodeRequest(TCredentialsMessage{{"SYSDBA", "pass"}});
    const std::string stream = first + EncodeRequest(TReadRequest{"/d/a.Nuvro"});
    TRequestDecoder decoder;
    std::size_t at = 0;
    std::size_t decoded = 0;
    while (at < stream.size()) {
        const std::size_t missing = decoder.Missing();
        ASSERT_GT(missing, 0u);
        if (decoded == 0) {
            ASSERT_LE(at + missing, first.size());
        }
        decoded += decoder.Feed(std::string_view(stream).substr(at, missing)).size();
        at += missing;
    }
    EXPECT_EQ(decoded, 2u);
    EXPECT_TRUE(decoder.Idle());
}

struct TMalformed {
    const char* Case;
    std::string Bytes;
    const char* Message;
};

// Each case, fed to a fresh decoder of the side that receives it, is refused with its message.
template <class TDecoder> void ExpectEachRefused(const std::vector<TMalformed>& cases) {
    for (const TMalformed& malformed : cases) {
        TDecoder decoder;
        try {
            decoder.Feed(malformed.Bytes);
            ADD_FAILURE() << malformed.Case << ": accepted";
        } catch (const EProtocolError& error) {
            EXPECT_STREQ(error.what(), malformed.Message) << malformed.Case;
        }
    }
}

TEST(ReaderProtocol, TheReaderRefusesWhatTheLauncherCannotHaveSent) {
    const std::vector<TMalformed> cases = {
        {"unknown kind", Header('E', 0), "Malformed message from the launcher: unknown kind 69"},
        {"oversized", Header('R', 65537),
         "Message too long from the launcher: 65537 bytes (at most 65536)"},
        {"field cut short", Header('R', 2) + "ab",
         "Malformed message from the launcher: a field's length is cut short"},
        {"field past end", Header('R', 5) + Field("abcdef").substr(0, 5),
         "Malformed message from the launcher: a field runs past the end of its message"},
        {"trailing bytes", Header('R', 6) + Field("a") + "z",
         "Malformed message from the launcher: bytes after its last field"},
        {"empty path", Header('R', 4) + Field(""),
         "Malformed message from the launcher: an empty path or one with a NUL byte"},
        {"NUL in path", Header('R', 7) + Field(std::string("a\0b", 3)),
         "Malformed message from the launcher: an empty path or one with a NUL byte"},
        {"NUL in password", Header('C', 11) + Field("u") + Field(std::string("p\0", 2)),
         "Malformed message from the launcher: a NUL byte in a credential"},
    };
    ExpectEachRefused<TRequestDecoder>(cases);
}

TEST(ReaderProtocol, TheLauncherRefusesWhatNoReaderSends) {
    const std::vector<TMalformed> cases = {
        {"a request kind", Header('R', 0),
         "Malformed message from the company reader: unknown kind 82"},
        {"oversized", Header('E', 0xFFFFFFFF),
         "Message too long from the company reader: 4294967295 bytes (at most 65536)"},
        {"too few fields", Header('E', 5) + Field("a"),
         "Malformed message from the company reader: a field's length is cut short"},
        // A company answer is the trade name and the tax id; one that also names a path, as
        // answers once did, is no answer.
        {"a company answer naming a path",
         Header('E', 28) + Field("a") + Field("b") + Field("/d/other.Nuvro"),
         "Malformed message from the company reader: bytes after its last field"},
        {"too many fields", Header('F', 10) + Field("a") + Field("b"),
         "Malformed message from the company reader: bytes after its last field"},
        {"a note with a field", Header('W', 5) + Field("a"),
         "Malformed message from the company reader: bytes after its last field"},
    };
    ExpectEachRefused<TAnswerDecoder>(cases);
}

TEST(ReaderProtocol, NeitherSideSendsWhatTheOtherWouldRefuse) {
    const std::string longPath(70000, 'a');
    EXPECT_THROW(
        {
            try {
                EncodeRequest(TReadRequest{longPath});
            } catch (const EProtocolError& error) {
                EXPECT_STREQ(error.what(), "Message too long for the company reader: 70004 bytes "
                                           "(at most 65536)");
                throw;
            }
        },
        EProtocolError);
    EXPECT_THROW(EncodeRequest(TReadRequest{std::string("a\0b", 3)}), EProtocolError);
    EXPECT_THROW(EncodeRequest(TCredentialsMessage{{"SYSDBA", std::string("p\0w", 3)}}),
                 EProtocolError);
    EXPECT_THROW(EncodeAnswer(TFailureAnswer{std::string(MaxMessageBodySize, 'x')}),
                 EProtocolError);
    // The largest message that fits goes through.
    const std::string largest(MaxMessageBodySize - 4, 'x');
    TAnswerDecoder decoder;
    EXPECT_EQ(
        std::get<TFailureAnswer>(decoder.Feed(EncodeAnswer(TFailureAnswer{largest}))[0]).Message,
        largest);
}

} // namespace
} // namespace nuvro
