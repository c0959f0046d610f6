// The type-ahead: the prefix typed so far, and the first entry it matches.

#include "type_ahead.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

class TypeAheadPrefix : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now_{};
    TTypeAhead typeAhead_{[this] { return now_; }};

    void Wait(int milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }
};

TEST_F(TypeAheadPrefix, GrowsWhileKeysComeWithinTheInterval) {
    EXPECT_EQ(typeAhead_.Type("p"), "p");
    Wait(499);
    EXPECT_EQ(typeAhead_.Type("a"), "pa");
    Wait(499);
    EXPECT_EQ(typeAhead_.Type("d"), "pad");
}

TEST_F(TypeAheadPrefix, StartsAnewAfterAPauseOfTheIntervalOrMore) {
    typeAhead_.Type("p");
    Wait(500);
    EXPECT_EQ(typeAhead_.Type("o"), "o");
    Wait(2000);
    EXPECT_EQ(typeAhead_.Type("m"), "m");
}

TEST_F(TypeAheadPrefix, BackspaceRemovesTheLastCharacter) {
    typeAhead_.Type("p");
    typeAhead_.Type("ã");
    EXPECT_EQ(typeAhead_.Backspace(), "p");
    EXPECT_EQ(typeAhead_.Type("a"), "pa");
    EXPECT_EQ(typeAhead_.Backspace(), "p");
    EXPECT_EQ(typeAhead_.Backspace(), "");
    EXPECT_EQ(typeAhead_.Backspace(), "");
    Wait(600);
    typeAhead_.Type("x");
    Wait(600);
    EXPECT_EQ(typeAhead_.Backspace(), "");
}

// The pause is measured between typed characters; Backspace is none, so it neither restarts
// the pause nor empties the prefix after one.
TEST_F(TypeAheadPrefix, BackspaceLeavesThePauseToTheTypedCharacters) {
    typeAhead_.Type("p");
    typeAhead_.Type("a");
    Wait(200);
    EXPECT_EQ(typeAhead_.Backspace(), "p");
    Wait(300); // 500 ms after the "a"
    EXPECT_EQ(typeAhead_.Type("d"), "d");

    Wait(100);
    typeAhead_.Type("o");
    Wait(1000);
    EXPECT_EQ(typeAhead_.Backspace(), "d"); // works on the prefix as it stands
    Wait(1);
    EXPECT_EQ(typeAhead_.Type("x"), "x");
}

TEST(TypeAheadMatch, FirstEntryFromTheTopThatBeginsWithThePrefixInAnyCase) {
    const QStringList texts = {"Padaria Modelo CNPJ: 1", "Água Viva CNPJ: 2",
                               "Pão de Açúcar CNPJ: 3", "padaria nova CNPJ: 4"};
    const std::vector<std::pair<QString, std::optional<int>>> cases = {
        {"", 0},
        {"p", 0},
        {"PADARIA N", 3},
        {"pã", 2},
        {"PÃO", 2},
        {"á", 1},
        {"ÁGUA", 1},
        {"a", std::nullopt},
        {"x", std::nullopt},
        {"Padaria Modelo CNPJ: 1 e mais", std::nullopt},
    };
    for (const auto& [prefix, index] : cases) {
        EXPECT_EQ(FindTypeAheadMatch(texts, prefix), index) << prefix.toStdString();
    }
    EXPECT_EQ(FindTypeAheadMatch({}, ""), std::nullopt);
}

} // namespace
} // namespace nuvro
