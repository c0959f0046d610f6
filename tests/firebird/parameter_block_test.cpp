// The attach's parameter block, item by item, as the client reads it. The tags are written out
// as numbers: they are the client's wire format, not names this program may redefine.
#include "database_error.h"
#include "parameter_block.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace nuvro {
namespace {

// Takes apart the block that AttachParameters builds and compares its items with the expected
// ones, in order. Items checks the leading version byte, then walks the rest as a tag byte, a
// length byte and that many bytes of value, and returns the pairs. The table test feeds it blocks
// for several logins. The last test covers a text that the length byte cannot hold.
constexpr int Version1 = 1;
constexpr int UserName = 28;
constexpr int Password = 29;
constexpr int SqlDialect = 63;
constexpr int Utf8FileName = 77;
constexpr int NoDatabaseTriggers = 72;
constexpr int NoGarbageCollection = 16;
constexpr int Config = 87;

using TItems = std::vector<std::pair<int, std::string>>;

TItems Items(std::string_view block) {
    EXPECT_FALSE(block.empty());
    EXPECT_EQ(block[0], Version1);
    TItems items;
    std::size_t at = 1;
    // An item needs at least its tag and length bytes. A single byte left over ends the loop and
    // is reported by the check after it.
    while (at + 2 <= block.size()) {
        const int tag = static_cast<unsigned char>(block[at]);
        // Through unsigned char, since plain char may be signed: a length of 200 would otherwise
        // turn negative and then into a huge size.
        const std::size_t length = static_cast<unsigned char>(block[at + 1]);
        EXPECT_LE(at + 2 + length, block.size()) << "item " << tag << " runs past the block";
        items.emplace_back(tag, std::string(block.substr(at + 2, length)));
        // An item that claims too much moves at past the end, so the loop stops and the final
        // check fails too.
        at += 2 + length;
    }
    EXPECT_EQ(at, block.size()) << "bytes left after the last item";
    return items;
}

TEST(AttachParameters, CarryTheLoginTheDialectTheUtf8FileNameMarkAndRunNoDatabaseCode) {
    const struct {
        const char* name;
        std::string userName;
        std::string password;
        std::string configuration;
        TItems expected;
    } cases[] = {
        {"everything",
         "SYSDBA",
         "masterkey",
         "",
         {{UserName, "SYSDBA"},
          {Password, "masterkey"},
          {SqlDialect, "\x03"},
          {Utf8FileName, ""},
          {NoDatabaseTriggers, "\x01"},
          {NoGarbageCollection, "\x01"}}},
        {"no password",
         "SYSDBA",
         "",
         "",
         {{UserName, "SYSDBA"},
          {Password, ""},
          {SqlDialect, "\x03"},
          {Utf8FileName, ""},
          {NoDatabaseTriggers, "\x01"},
          {NoGarbageCollection, "\x01"}}},
        // Left out, the client would take ISC_USER and ISC_PASSWORD from the environment.
        {"no login",
         "",
         "",
         "",
         {{UserName, ""},
          {Password, ""},
          {SqlDialect, "\x03"},
          {Utf8FileName, ""},
          {NoDatabaseTriggers, "\x01"},
          {NoGarbageCollection, "\x01"}}},
        {"the client's per-attach configuration",
         "SYSDBA",
         "masterkey",
         "Providers = Loopback\n",
         {{UserName, "SYSDBA"},
          {Password, "masterkey"},
          {SqlDialect, "\x03"},
          {Utf8FileName, ""},
          {NoDatabaseTriggers, "\x01"},
          {NoGarbageCollection, "\x01"},
          {Config, "Providers = Loopback\n"}}},
    };
    // The configuration item is expected last, and is absent when the configuration is empty,
    // while an empty user name or password still gives an item of length zero.
    for (const auto& c : cases) {
        const TParameterBlock block = AttachParameters(c.userName, c.password, c.configuration);
        EXPECT_EQ(Items(block.Bytes()), c.expected) << c.name;
    }
}

TEST(AttachParameters, TextLongerThanOneLengthByteIsRefused) {
    try {
        // 256 is the first length that does not fit in one byte, whose largest value is 255.
        AttachParameters("", std::string(256, 'x'));
        // FAIL returns from the test without throwing, so the handler below sees just the error of
        // the call.
        FAIL() << "no error";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "The database password is too long");
    }
}

} // namespace
} // namespace nuvro
