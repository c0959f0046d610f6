// Which folder entries the search takes for company databases.

#include "folder_search.h"

#include <gtest/gtest.h>

namespace nuvro {
namespace {

TEST(FolderSearch, PatternMatchesTheExtensionInAnyCase) {
    for (const char* name : {"a.Nuvro", "LOJA.NUVRO", ".nuvro", "x.y.nUvRo"}) {
        EXPECT_TRUE(MatchesCompanyFilePattern(name)) << name;
    }
    for (const char* name : {"Nuvro", "a.Nuvro.bak", "a.Nuvr", "aNuvro", ""}) {
        EXPECT_FALSE(MatchesCompanyFilePattern(name)) << name;
    }
}

} // namespace
} // namespace nuvro
