// The rules behind the window: the error box's text, the program title, the type-ahead prefix.

#include "entry_display.h"
#include "error_box.h"
#include "program_title.h"
#include "type_ahead.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace nuvro {
namespace {

using namespace Qt::StringLiterals;

// Each rule is called directly, without showing a window, and its result is compared with a fixed
// expectation. The text, title and matching rules are plain functions checked against tables. The
// type-ahead prefix keeps state between calls, so its tests share a fixture whose clock moves only
// when told to, which makes the 500 ms boundary exact.
TEST(ErrorBoxText, AppendsAFullStopAfterALastByteAboveIt) {
    // The full stop is byte 46: "-" (45) and "," (44) stay bare, while "/" (47) gets one. Bytes
    // must be compared as unsigned, since "é" ends in 169, which a signed char would hold as a
    // negative number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Falhou.", "Falhou."},
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"ends in a space ", "ends in a space "},
        {"Pare!", "Pare!"},
        {"virgula,", "virgula,"},
        {"hifen-", "hifen-"},
        {"Field 'CPFCNPJ' not found", "Field 'CPFCNPJ' not found."},
        {"Erro 42", "Erro 42."},
        {"barra/", "barra/."},
        {"dois pontos:", "dois pontos:."},
        {"Unable to insert a line", "Unable to insert a line."},
        {"Não achei o café", "Não achei o café."}, // last byte of "é" is above 127
        {"aspas'", "aspas'"},
    };
    for (const auto& [message, text] : cases) {
        EXPECT_EQ(ErrorBoxText(message), text) << message;
    }
}

TEST(ProgramTitle, FileNameCutAtItsFirstDotAndLowerCasedAfterTheFirstCharacter) {
    // Only the first character keeps its case: "NuvroLauncher" loses its inner capital, while
    // "nuvro-launcher" is not capitalised. "É" shows that lower-casing also covers letters beyond
    // ASCII.
    const std::vector<std::pair<QString, QString>> cases = {
        {"C:\\Nuvro\\LAUNCHER.EXE", "Launcher"},
        {"LAUNCHER.EXE", "Launcher"},
        {"C:\\Programas\\launcher.test.exe", "launcher"},
        {"/opt/Nuvro/nuvro-launcher", "nuvro-launcher"},
        {"/opt/Nuvro/NuvroLauncher", "Nuvrolauncher"},
        {"/usr/lib/pasta.com.pontos/Lancador", "Lancador"},
        {"C:\\pasta.exe\\SEM_PONTO", "Sem_ponto"},
        {"C:\\Nuvro/ÉDITEUR.EXE", "Éditeur"},
        {"/opt/.oculto", ""},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(ProgramTitle(path), title) << path.toStdString();
    }
}

class TypeAheadPrefix : public ::testing::Test {
protected:
    std::chrono::steady_clock::time_point now_{};
    // Declared after now_, which its clock reads through this, so now_ is already set when this
    // member is constructed.
    TTypeAhead typeAhead_{[this] { return now_; }};

    void Wait(int milliseconds) { now_ += std::chrono::milliseconds(milliseconds); }
};

// The gap counts from the previous key, not the first: "d" comes 998 ms after "p" and still
// extends the prefix.
TEST_F(TypeAheadPrefix, GrowsWhileKeysComeWithinTheInterval) {
    EXPECT_EQ(typeAhead_.Type("p"), "p");
    Wait(499);
    EXPECT_EQ(typeAhead_.Type("a"), "pa");
    Wait(499);
    EXPECT_EQ(typeAhead_.Type("d"), "pad");
}

// Exactly 500 ms already starts a new prefix; 499 does not.
TEST_F(TypeAheadPrefix, StartsAnewAfterAPauseOfTheIntervalOrMore) {
    typeAhead_.Type("p");
    Wait(500);
    EXPECT_EQ(typeAhead_.Type("o"), "o");
    Wait(2000);
    EXPECT_EQ(typeAhead_.Type("m"), "m");
}

TEST_F(TypeAheadPrefix, BackspaceRemovesTheLastCharacter) {
    typeAhead_.Type("p");
    // "ã" is two bytes in UTF-8, yet one Backspace must remove it whole.
    typeAhead_.Type("ã");
    EXPECT_EQ(typeAhead_.Backspace(), "p");
    EXPECT_EQ(typeAhead_.Type("a"), "pa");
    EXPECT_EQ(typeAhead_.Backspace(), "p");
    EXPECT_EQ(typeAhead_.Backspace(), "");
    // Backspace on an empty prefix leaves it empty.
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
    // Had Backspace restarted the pause, only 300 ms would have passed and this would give "pd".
    EXPECT_EQ(typeAhead_.Type("d"), "d");

    Wait(100);
    typeAhead_.Type("o");
    Wait(1000);
    EXPECT_EQ(typeAhead_.Backspace(), "d"); // works on the prefix as it stands
    Wait(1);
    // Only 1 ms after the Backspace but 1001 ms after the "o", so the remaining "d" is discarded.
    EXPECT_EQ(typeAhead_.Type("x"), "x");
}

TEST(EntryDisplay, ShowsTheTextOnOneRowWithTheNameIsolated) {
    struct Case {
        QString Text;
        qsizetype NameLength;
        QString Shown;
    };
    // The name in the "Duas" case has 15 units: 4, a line break, 6, then four control characters
    // that become four spaces, one for one.
    const std::vector<Case> cases = {
        {u"Padaria CNPJ: 1"_s, 7, u"\u2068Padaria\u2069 CNPJ: 1"_s},
        {u" CNPJ: "_s, 0, u"\u2068\u2069 CNPJ: "_s},
        {u"Duas\nlinhas\r\t\x7f\x85 CNPJ: 1"_s, 15, u"\u2068Duas linhas    \u2069 CNPJ: 1"_s},
        {u"A\u2028B\u2029C CNPJ: \n"_s, 5, u"\u2068A B C\u2069 CNPJ:  "_s},
        {u"\u202Eoverride CNPJ: 1"_s, 9, u"\u2068\u202Eoverride\u2069 CNPJ: 1"_s},
        {u"sai\u2069\u202Edaqui CNPJ: 1"_s, 10, u"\u2068sai\u202Edaqui\u2069 CNPJ: 1"_s},
        {u"\u2067aberto\u2066 CNPJ: 1"_s, 8,
         u"\u2068\u2067aberto\u2066\u2069\u2069\u2069 CNPJ: 1"_s},
        {u"\u2067par\u2069\u2069 CNPJ: 1"_s, 6, u"\u2068\u2067par\u2069\u2069 CNPJ: 1"_s},
        {u"\u05E9\u05DC\u05D5\u05DD CNPJ: 1"_s, 4,
         u"\u2068\u05E9\u05DC\u05D5\u05DD\u2069 CNPJ: 1"_s},
        {u"\U0001F600 CNPJ: 1"_s, 2, u"\u2068\U0001F600\u2069 CNPJ: 1"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsolatedEntryText(c.Text, c.NameLength), c.Shown) << c.Text.toStdString();
    }
    EXPECT_EQ(OneRowText(u"Padaria Modelo CNPJ: 12.345.678/0001-95"_s),
              u"Padaria Modelo CNPJ: 12.345.678/0001-95"_s);
    // Direction marks, zero-width and no-break spaces pass through; only the NUL is replaced.
    EXPECT_EQ(OneRowText(u"\u202E\u200B\u00A0á\u0000"_s), u"\u202E\u200B\u00A0á "_s);
}

// Case is ignored but accents count: "a" does not find "Água Viva", and "pã" passes over "Padaria
// Modelo" to reach index 2.
TEST(TypeAheadMatch, FirstEntryFromTheTopThatBeginsWithThePrefixInAnyCase) {
    const QStringList texts = {"Padaria Modelo CNPJ: 1", "Água Viva CNPJ: 2",
                               "Pão de Açúcar CNPJ: 3", "padaria nova CNPJ: 4"};
    // "PADARIA N" agrees with entry 0 up to the space, then differs, so the search goes on to 3. A
    // prefix longer than the entry it begins like matches nothing.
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
    // An empty prefix matches the first entry, so with no entries there is still no match.
    EXPECT_EQ(FindTypeAheadMatch({}, ""), std::nullopt);
}

} // namespace
} // namespace nuvro
