// Which paths the Windows client takes for a server's database: a drive letter is no server.

#include "server_path.h"

#include <gtest/gtest.h>

namespace nuvro {
namespace {

TEST(ServerPath, DriveLetterIsLocalAndAnyOtherColonNamesAServer) {
    const struct {
        const char* Path;
        bool Server;
    } cases[] = {
        {"C:\\Nuvro\\Dados\\Loja.Nuvro", false},
        {"\\\\arquivos\\Nuvro\\Dados\\Loja.Nuvro", false},
        {"Loja.Nuvro", false},
        {"servidor:C:\\Nuvro\\Dados\\Loja.Nuvro", true},
        {"C:\\Nuvro\\Dados\\x:Loja.Nuvro", true},
        {"inet://servidor/Loja.Nuvro", true},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(ClientTakesForServerPath(item.Path), item.Server) << item.Path;
    }
}

} // namespace
} // namespace nuvro
