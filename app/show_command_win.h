#pragma once
// The first show of the connection screen for a Windows show command (SW_*), apart from where
// the command comes from, so that tests can give one.

namespace nuvro {

class TProgressWindow;
class TTelaConexao;

// 3 (SW_SHOWMAXIMIZED) shows the screen maximised; 7 (SW_SHOWMINNOACTIVE) shows only a
// minimised taskbar entry, and the screen's whole first show runs when the user restores it;
// any other command shows the screen normally and activates it.
void ShowWithCommand(TTelaConexao& window, int showCommand);

// 7 (SW_SHOWMINNOACTIVE) shows the progress window as a minimised taskbar entry, where the
// reading goes on out of the way; any other command shows it normally.
void ShowProgressWithCommand(TProgressWindow& window, int showCommand);

} // namespace nuvro
