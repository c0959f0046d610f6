#include "startup_show.h"
#include "tela_conexao.h"

#include <windows.h>

namespace nuvro {

// The show command the starting process put in the startup information: 3 shows the screen
// maximised, 7 only minimised and not activated (its first show then waits for the restore).
void ShowAtStartup(TTelaConexao& window) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    const WORD command =
        (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : WORD{SW_SHOWNORMAL};
    if (command == SW_SHOWMAXIMIZED) {
        window.AllowMaximised();
        window.showMaximized();
    } else if (command == SW_SHOWMINNOACTIVE) {
        window.setAttribute(Qt::WA_ShowWithoutActivating);
        window.showMinimized();
    } else {
        window.show();
        window.activateWindow();
    }
}

} // namespace nuvro
