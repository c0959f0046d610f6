// The Windows end-to-end test's eyes and hands under Wine: finds the visible top-level window
// with a title, reports its frame and state, and works it through the same Windows calls the
// taskbar and the keyboard use. One command per run:
//
//   window-probe wait TITLE SECONDS [normal|minimised|maximised]
//       waits for such a window (in that state); prints "left top width height state"
//   window-probe absent TITLE         succeeds when no visible window has the title
//   window-probe taskbar              prints the title of each window that has a taskbar entry
//                                     (visible, not a tool window, owned by no other window
//                                     unless it asks for an entry), a line each
//   window-probe minimise TITLE       the minimise of the taskbar entry titled TITLE, as a click
//                                     on the entry of the program in front gives
//   window-probe front                prints the title of the window in front (the active one)
//   window-probe client TITLE         prints the window's client area on the screen as
//                                     "left top width height"
//   window-probe screen               prints the primary display's "width height"
//   window-probe files PATTERN        prints the names the system's folder search gives for
//                                     PATTERN, in its order, a line each
//   window-probe copy TITLE           Ctrl+C in the window; prints the clipboard's text
//   window-probe key TITLE VK         presses and releases the virtual key VK in the window
//   window-probe restore TITLE        the taskbar's restore (WM_SYSCOMMAND, SC_RESTORE)
//   window-probe close TITLE          the title bar's close (WM_SYSCOMMAND, SC_CLOSE)
//   window-probe run SHOW PROGRAM     starts PROGRAM in its folder with show command SHOW, as a
//                                     shortcut does, and waits for it; exits with its exit code
//
// Exit code 0 on success, 1 when the window or the text is not there in time, 2 on bad usage
// (run: the program's own exit code, or 127 when it cannot be started).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length - 1 : 0), L'\0');
    if (length > 1) {
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    }
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    if (length > 1) {
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
    }
    return text;
}

const char* StateOf(HWND window) {
    if (IsIconic(window)) {
        return "minimised";
    }
    return IsZoomed(window) ? "maximised" : "normal";
}

std::vector<HWND> VisibleWindowsTitled(const std::wstring& title) {
    struct TSearch {
        const std::wstring* Title;
        std::vector<HWND> Found;
    } search{&title, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* found = reinterpret_cast<TSearch*>(data);
            wchar_t text[512] = {};
            GetWindowTextW(window, text, 512);
            // A window of a pixel or less shows nothing a user could see or use (the
            // launcher's application window, which carries its taskbar entry).
            RECT frame{};
            GetWindowRect(window, &frame);
            const bool seen = frame.right - frame.left > 1 && frame.bottom - frame.top > 1;
            if (IsWindowVisible(window) && seen && *found->Title == text) {
                found->Found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The visible window titled title in state (any state when empty), waiting up to seconds.
HWND AwaitWindow(const std::wstring& title, double seconds, const std::string& state = {}) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    do {
        for (HWND window : VisibleWindowsTitled(title)) {
            if (state.empty() || state == StateOf(window)) {
                return window;
            }
        }
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

void PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Brings window to the front so that the keys go to it.
bool Activate(HWND window) {
    SetForegroundWindow(window);
    for (int i = 0; i < 100 && GetForegroundWindow() != window; ++i) {
        Sleep(20);
    }
    Sleep(100);
    return GetForegroundWindow() == window;
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

int Usage() {
    std::fputs(
        "usage: window-probe wait|absent|taskbar|front|minimise|screen|files|client|copy|key|"
        "restore|close|run ...\n",
        stderr);
    return 2;
}

// The names FindFirstFileW and FindNextFileW give for pattern, in their order.
std::vector<std::wstring> FolderSearch(const std::wstring& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

struct TTaskbarEntry {
    HWND Window;
    std::wstring Title;
};

// The windows the shell gives a taskbar entry, with their titles.
std::vector<TTaskbarEntry> TaskbarEntries() {
    std::vector<TTaskbarEntry> entries;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            const LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
            const bool owned = GetWindow(window, GW_OWNER) != nullptr;
            if (IsWindowVisible(window) && !(extended & WS_EX_TOOLWINDOW) &&
                (!owned || (extended & WS_EX_APPWINDOW))) {
                wchar_t text[512] = {};
                GetWindowTextW(window, text, 512);
                reinterpret_cast<std::vector<TTaskbarEntry>*>(data)->push_back({window, text});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&entries));
    return entries;
}

// Starts program with the show command in its startup information, which the program's first
// window is to honour, and waits for it to end.
int Run(int showCommand, const std::wstring& program) {
    std::wstring folder = program;
    const std::size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        std::fprintf(stderr, "window-probe: cannot start the program (error %lu)\n",
                     GetLastError());
        return 127;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 127;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    if (command == "screen") {
        std::printf("%d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    if (command == "files" && argc == 3) {
        for (const std::wstring& name : FolderSearch(Wide(argv[2]))) {
            std::printf("%s\n", Utf8(name).c_str());
        }
        return 0;
    }
    if (command == "taskbar") {
        for (const TTaskbarEntry& entry : TaskbarEntries()) {
            std::printf("%s\n", Utf8(entry.Title).c_str());
        }
        return 0;
    }
    if (command == "front") {
        wchar_t text[512] = {};
        if (HWND front = GetForegroundWindow()) {
            GetWindowTextW(front, text, 512);
        }
        std::printf("%s\n", Utf8(text).c_str());
        return 0;
    }
    if (command == "minimise" && argc == 3) {
        for (const TTaskbarEntry& entry : TaskbarEntries()) {
            if (entry.Title == Wide(argv[2])) {
                PostMessageW(entry.Window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                return 0;
            }
        }
        std::fprintf(stderr, "window-probe: no taskbar entry titled %s\n", argv[2]);
        return 1;
    }
    if (command == "run" && argc == 4) {
        return Run(std::atoi(argv[2]), Wide(argv[3]));
    }
    if (argc < 3) {
        return Usage();
    }
    const std::wstring title = Wide(argv[2]);
    if (command == "absent") {
        return VisibleWindowsTitled(title).empty() ? 0 : 1;
    }
    if (command == "wait") {
        if (argc < 4) {
            return Usage();
        }
        HWND window = AwaitWindow(title, std::atof(argv[3]), argc > 4 ? argv[4] : "");
        if (window == nullptr) {
            return 1;
        }
        RECT frame{};
        GetWindowRect(window, &frame);
        std::printf("%ld %ld %ld %ld %s\n", frame.left, frame.top, frame.right - frame.left,
                    frame.bottom - frame.top, StateOf(window));
        return 0;
    }

    HWND window = AwaitWindow(title, 10);
    if (window == nullptr) {
        std::fprintf(stderr, "window-probe: no window titled %s\n", argv[2]);
        return 1;
    }
    if (command == "client") {
        RECT client{};
        GetClientRect(window, &client);
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        std::printf("%ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
        return 0;
    }
    if (command == "restore") {
        PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
        return 0;
    }
    if (command == "close") {
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    if (command == "key" && argc == 4) {
        if (!Activate(window)) {
            std::fprintf(stderr, "window-probe: could not activate %s\n", argv[2]);
            return 1;
        }
        PressKeys({static_cast<WORD>(std::atoi(argv[3]))});
        return 0;
    }
    if (command == "copy") {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        if (!Activate(window)) {
            std::fprintf(stderr, "window-probe: could not activate %s\n", argv[2]);
            return 1;
        }
        PressKeys({VK_CONTROL, 'C'});
        for (int i = 0; i < 100; ++i) {
            const std::wstring text = ClipboardText();
            if (!text.empty()) {
                std::fputs(Utf8(text).c_str(), stdout);
                return 0;
            }
            Sleep(50);
        }
        return 1;
    }
    return Usage();
}
