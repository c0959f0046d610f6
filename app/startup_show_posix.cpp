#include "progress_window.h"
#include "startup_show.h"
#include "tela_conexao.h"

namespace nuvro {

// X11 and Wayland hand a program no show request; the screen is shown normally.
void ShowAtStartup(TTelaConexao& window, bool /*progressOnScreen*/) {
    window.show();
    window.activateWindow();
}

void ShowProgressAtStartup(TProgressWindow& window) {
    window.ShowCentred();
}

} // namespace nuvro
