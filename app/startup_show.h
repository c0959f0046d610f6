#pragma once
// The first show of the connection screen, as the starting process asked for it.

namespace nuvro {

class TProgressWindow;
class TTelaConexao;

// Shows the screen: normally, or maximised or minimised without activation when the process
// was started with such a request (where the platform has one).
void ShowAtStartup(TTelaConexao& window);

// Shows the progress window centred: minimised without activation when the process was started
// minimised (where the platform has such a request), normally otherwise.
void ShowProgressAtStartup(TProgressWindow& window);

} // namespace nuvro
