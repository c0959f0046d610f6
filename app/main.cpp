// Program entry: the application with its error boundary, and the one connection screen.

#include "launcher_application.h"
#include "startup_show.h"
#include "tela_conexao.h"

#include <string>

int main(int argc, char* argv[]) {
    const std::string root = NUVRO_ROOT; // ends with the platform's separator
    const std::string separator = root.substr(root.size() - 1);
    nuvro::TLauncherApplication application(argc, argv);
    nuvro::TCompanyReader reader;
    nuvro::TTelaConexao TelaConexao(root + "Dados" + separator, root + "Windows" + separator,
                                    reader, application.ErrorBox());
    nuvro::ShowAtStartup(TelaConexao);
    application.exec();
    return 0;
}
