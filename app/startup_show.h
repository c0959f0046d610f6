#pragma once
// The first show of the connection screen, as the starting process asked for it.

namespace nuvro {

class TProgressWindow;
class TTelaConexao;

// Shows the screen: normally, or maximised or minimised without activation when the process
// was started with such a request (where the platform has one). progressOnScreen: the progress
// window was on the screen, not minimised, when the reading ended; a minimised start then shows
// the screen normally, active, since the user has already restored the program.
void ShowAtStartup(TTelaConexao& window, bool progressOnScreen);

// Shows the progress window centred: minimised without activation when the process was started
// minimised (where the platform has such a request), normally otherwise.
void ShowProgressAtStartup(TProgressWindow& window);

} // namespace nuvro
