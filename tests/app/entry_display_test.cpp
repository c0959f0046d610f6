// How a company entry is shown on its row.

#include "entry_display.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace nuvro {
namespace {

using namespace Qt::StringLiterals;

// Each case passes an entry's text and the length of its leading name, and expects the name
// between U+2068 and U+2069 with line breaks and control characters turned into spaces. The
// isolate must enclose exactly the name, so direction marks inside it cannot reorder the CNPJ
// part.
TEST(EntryDisplay, ShowsTheTextOnOneRowWithTheNameIsolated) {
    struct Case {
        QString Text;
        qsizetype NameLength;
        QString Shown;
    };
    // NameLength counts UTF-16 units, so the emoji is 2. Two isolates left open in "aberto" gain
    // two closers before the outer one, three in all; a closer without an opener, as in "sai", is
    // dropped.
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
    // The literal keeps its length, so the trailing NUL is part of the text and becomes a space.
    EXPECT_EQ(OneRowText(u"\u202E\u200B\u00A0á\u0000"_s), u"\u202E\u200B\u00A0á "_s);
}

} // namespace
} // namespace nuvro
