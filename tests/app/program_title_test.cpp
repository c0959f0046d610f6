// The program title derived from the executable's file name.

#include "program_title.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace nuvro {
namespace {

// Paths with either kind of slash, or both, must yield the last component up to its first dot,
// with only the characters after the first lower-cased. Dots in folder names don't count, and a
// name that begins with a dot gives an empty title.
TEST(ProgramTitle, FileNameCutAtItsFirstDotAndLowerCasedAfterTheFirstCharacter) {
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

} // namespace
} // namespace nuvro
