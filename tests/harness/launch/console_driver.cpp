#include "launch/console_driver.h"

#include <algorithm>
#include <vector>

#include "observe.h"

namespace console_driver {

namespace {

// Attached, the harness gets the console's control events as the program
// does. Ctrl+C is ignored by a handler of its own: SetConsoleCtrlHandler
// (nullptr, TRUE) would be inherited by every program it starts. A close
// cannot be ignored, so the harness detaches before it closes a window.
BOOL WINAPI IgnoreCtrlC(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

HANDLE OpenConsole(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

bool Ended(HANDLE process) { return WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

// One key pressed and released, as the keyboard gives it.
void Press(WORD key, char c, DWORD controlKeys, std::vector<INPUT_RECORD>& keys) {
    for (BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r = {};
        r.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        k.bKeyDown = down;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = key;
        k.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
        k.uChar.AsciiChar = c;
        k.dwControlKeyState = controlKeys;
        keys.push_back(r);
    }
}

void Type(HANDLE input, const std::string& typed) {
    std::vector<INPUT_RECORD> keys;
    for (char c : typed) {
        if (c == '\b') {
            Press(VK_BACK, c, 0, keys);
        } else if (c == '\x1A') {
            Press('Z', c, LEFT_CTRL_PRESSED, keys);
        } else {
            SHORT scan = VkKeyScanA(c);
            Press(LOBYTE(scan), c, (HIBYTE(scan) & 1) ? SHIFT_PRESSED : 0, keys);
        }
    }
    // In pieces: a console takes a limited number of events in one call.
    for (size_t at = 0; at < keys.size(); at += 256) {
        DWORD count = static_cast<DWORD>(std::min<size_t>(256, keys.size() - at)), written = 0;
        WriteConsoleInputA(input, keys.data() + at, count, &written);
    }
}

// Row `y` of the screen buffer, trailing spaces cut.
std::string ScreenLine(HANDLE output, SHORT width, SHORT y) {
    std::string row(static_cast<size_t>(width), ' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(output, row.data(), static_cast<DWORD>(width), COORD{0, y}, &got);
    row.resize(got);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

bool Listed(DWORD processId) {
    DWORD ids[64];
    DWORD count = GetConsoleProcessList(ids, 64);
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (ids[i] == processId) return true;
    }
    return false;
}

}  // namespace

bool Prepare() {
    // The programs it starts get Ctrl+C as from Explorer, even where the
    // harness was started with Ctrl+C ignored (a new process group, as CI
    // runners start steps): that is inherited, and would keep them alive.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(IgnoreCtrlC, TRUE);
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
    FreeConsole();
    return true;
}

namespace {

// The program's console, attached to, as the driver has it open.
struct Attached {
    HANDLE input, output;
    HWND window;
    SHORT width, promptRow;
};

// Attaches to the program's console as soon as it exists; false when the
// program ended first or the guard passed.
bool Attach(HANDLE process, DWORD processId, DWORD guardMs) {
    double guard = observe::NowMs() + guardMs;
    while (AttachConsole(processId) == FALSE) {
        if (Ended(process) || observe::NowMs() > guard) return false;
        Sleep(5);
    }
    return true;
}

// Once the prompt waits, what it shows: the prompt waits once the program has
// set its input mode (a new console's has more than the three line-editing
// bits). Then its mode, title, window and the screen above the cursor.
Attached LookAtPrompt(HANDLE process, double guard, judge::Console& seen) {
    Attached a{OpenConsole("CONIN$"), OpenConsole("CONOUT$"), nullptr, 0, 0};
    constexpr DWORD kLineBits = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    DWORD mode = 0;
    while (GetConsoleMode(a.input, &mode) && (mode & ~kLineBits) != 0 && !Ended(process) &&
           observe::NowMs() < guard) {
        Sleep(5);
    }
    seen.mode = mode;
    char title[512] = {};
    GetConsoleTitleA(title, sizeof title);
    seen.title = title;
    a.window = GetConsoleWindow();
    seen.window = a.window != nullptr && IsWindowVisible(a.window);
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    GetConsoleScreenBufferInfo(a.output, &screen);
    a.width = screen.dwSize.X;
    a.promptRow = screen.dwCursorPosition.Y;
    for (SHORT y = 0; y < a.promptRow; ++y) seen.screen.push_back(ScreenLine(a.output, a.width, y));
    return a;
}

// Types the keys and reads their echo: the console's, while the program
// reads, so once it has taken every key the screen shows them.
void TypeAndReadEcho(const Attached& a, HANDLE process, const std::string& typed, double guard,
                     judge::Console& seen) {
    Type(a.input, typed);
    DWORD pending = 1;
    while (GetNumberOfConsoleInputEvents(a.input, &pending) && pending > 0 && !Ended(process) &&
           observe::NowMs() < guard) {
        Sleep(1);
    }
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    GetConsoleScreenBufferInfo(a.output, &screen);
    // Whole rows, the echo wrapped over them; not when the buffer scrolled
    // (the prompt's row moved, and the row read may be another).
    seen.echoSeen = screen.dwCursorPosition.Y < screen.dwSize.Y - 1;
    for (SHORT y = a.promptRow; seen.echoSeen && y <= screen.dwCursorPosition.Y; ++y) {
        std::string row = ScreenLine(a.output, a.width, y);
        if (y < screen.dwCursorPosition.Y) row.resize(static_cast<size_t>(a.width), ' ');
        seen.echo += row;
    }
}

void Detach(const Attached& a) {
    CloseHandle(a.input);
    CloseHandle(a.output);
    FreeConsole();
}

// Closes the window as a person does, from outside: the close reaches every
// process attached, and the harness must not be one of them. Without a
// window there is nothing to close, and the judge cannot judge the row.
void CloseWindow(const Attached& a, judge::Console& seen) {
    seen.lastThere = observe::NowMs();
    Detach(a);
    if (!seen.window) return;
    seen.finishedAt = observe::NowMs();
    seen.finished = PostMessageA(a.window, WM_CLOSE, 0, 0) != FALSE;
}

// Finishes the line with Enter or Ctrl+C. The console turns Ctrl+C into a
// control event for every process attached; where written keys are not
// turned (Windows' console host does so only for real ones), the harness
// raises it as the console would.
void PressFinish(const Attached& a, judge::Finish finish, judge::Console& seen) {
    std::vector<INPUT_RECORD> keys;
    if (finish == judge::Finish::Enter) Press(VK_RETURN, '\r', 0, keys);
    if (finish == judge::Finish::CtrlC) Press('C', '\x03', LEFT_CTRL_PRESSED, keys);
    DWORD written = 0;
    seen.lastThere = seen.finishedAt = observe::NowMs();
    seen.finished = WriteConsoleInputA(a.input, keys.data(), static_cast<DWORD>(keys.size()), &written) != FALSE;
    if (finish == judge::Finish::CtrlC) GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

// Watches the program leave its console: the last look that still found it
// there, and the first that did not, each stamped before it looked.
void WatchLeave(HANDLE process, DWORD processId, DWORD guardMs, judge::Console& seen) {
    double guard = observe::NowMs() + guardMs;
    for (;;) {
        double look = observe::NowMs();
        if (!Listed(processId)) {
            seen.firstGone = look;
            return;
        }
        seen.lastThere = look;
        if (Ended(process) || look > guard) return;
        Sleep(1);
    }
}

}  // namespace

judge::Console Drive(HANDLE process, DWORD processId, const std::string& typed, judge::Finish finish,
                     const Guards& guards) {
    judge::Console seen;
    seen.attached = Attach(process, processId, guards.consoleMs);
    if (!seen.attached) return seen;
    double guard = observe::NowMs() + guards.promptMs;
    Attached a = LookAtPrompt(process, guard, seen);
    TypeAndReadEcho(a, process, typed, guard, seen);
    if (finish == judge::Finish::Close) {
        CloseWindow(a, seen);
        return seen;
    }
    PressFinish(a, finish, seen);
    WatchLeave(process, processId, guards.leaveMs, seen);
    Detach(a);
    return seen;
}

}  // namespace console_driver
