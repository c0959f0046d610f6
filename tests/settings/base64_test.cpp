// The text form of the protected password.

#include "base64.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nuvro {
namespace {

// Round trips samples whose lengths leave each remainder modulo three, then checks that malformed
// text gives no value.
TEST(Base64, RoundTripsAndRejectsWhatIsNotBase64) {
    for (const std::string& bytes :
         std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xFF\x10", 3)}) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
    }
    EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Decode("Zm9v!mFy"), std::nullopt);
    // Three characters leave the group of four unfinished: "Zm8=" is accepted for "fo", "Zm8" is
    // not.
    EXPECT_EQ(Base64Decode("Zm8"), std::nullopt);
    EXPECT_EQ(Base64Decode("Z=9v"), std::nullopt);
}

} // namespace
} // namespace nuvro
