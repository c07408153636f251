#include "console/console.h"

#include "platform/text.h"

namespace console {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;

// One read asks for at most this much: ReadFile counts in 32 bits, and a
// 64-bit build's free room can be larger. A gibibyte is far past any line.
constexpr uint32_t kLargestRead = 0x40000000u;

// The console's handles, taken once the console exists. Process-wide like
// the console itself.
struct PromptHandles {
    os::Handle input;
    os::Handle output;
};
constinit PromptHandles handles = {nullptr, nullptr};

// Console path: the console hands back one edited line ending in CR LF.
size_t TrimConsoleLine(char* line, size_t n) {
    if (n >= 2 && line[n - 2] == kCR) {
        n -= 2;
    }
    if (n == 1 && line[0] == kCtrlZ) {
        line[0] = kEndOfInputMarker;
    }
    return n;
}

// Redirected path: read until a CR or LF shows up or the input ends. The
// buffer grows geometrically, so a huge first line costs linear time, and
// every read still has at least kReadSize bytes to fill.
// `buffer` holds `capacity` bytes plus one for the NUL; returns the line's
// length, with `buffer` possibly moved.
size_t ReadRedirectedLine(char*& buffer, size_t& capacity) {
    size_t held = 0;
    size_t scanned = 0;
    for (;;) {
        for (; scanned < held; ++scanned) {
            if (buffer[scanned] == kCR || buffer[scanned] == kLF) {
                return scanned;
            }
        }
        if (capacity - held < kMinimumFree) {
            size_t grown = held + kReadSize;
            if (grown < capacity * 2) {
                grown = capacity * 2;
            }
            void* moved = os::HeapReAlloc(buffer, grown + 1);
            if (moved == nullptr) {
                return held;
            }
            buffer = static_cast<char*>(moved);
            capacity = grown;
        }
        size_t room = capacity - held;
        uint32_t ask = room > kLargestRead ? kLargestRead : static_cast<uint32_t>(room);
        uint32_t got = 0;
        if (os::ReadFile(handles.input, buffer + held, ask, &got)) {
            if (got == 0) {
                break;
            }
            held += got;
            continue;
        }
        if (os::GetLastError() == os::kErrorBrokenPipe) {
            break;
        }
        return held;  // a read that fails otherwise ends the line as it stands
    }
    if (held == 0) {
        buffer[0] = kEndOfInputMarker;
        return 1;
    }
    return held;
}

}  // namespace

void OpenPromptConsole(const char* title) {
    os::AllocConsole();
    handles.input = os::GetStdHandle(os::StdHandle::Input);
    handles.output = os::GetStdHandle(os::StdHandle::Output);
    os::SetConsoleTitleA(title);
}

void ClosePromptConsole() { os::FreeConsole(); }

void WriteOutput(const char* bytes, uint32_t count) {
    if (!os::WriteConsoleA(handles.output, bytes, count)) {
        os::WriteFile(handles.output, bytes, count);
    }
}

void PrintLine(const char* text) {
    size_t n = text::Length(text) + 2;
    char* line = static_cast<char*>(os::HeapAlloc(n + 1));
    if (line == nullptr) {
        return;
    }
    text::Copy(line, text, n - 2);
    line[n - 2] = kCR;
    line[n - 1] = kLF;
    line[n] = '\0';
    WriteOutput(line, static_cast<uint32_t>(n));
    os::FlushFileBuffers(handles.output);
    os::HeapFree(line);
}

os::Bytes ReadLine() {
    size_t capacity = kReadSize;
    char* buffer = static_cast<char*>(os::HeapAlloc(capacity + 1));
    if (buffer == nullptr) {
        return {};
    }
    os::SetConsoleMode(handles.input, os::kPromptInputMode);
    uint32_t got = 0;
    size_t length;
    // A console read that returns nothing was cut short by Ctrl+C or
    // Ctrl+Break (a typed line always ends in CR LF): the system's handling
    // of the event is ending the process, which must not run on meanwhile;
    // where the event is ignored, the prompt goes on.
    bool console;
    do {
        console = os::ReadConsoleA(handles.input, buffer, kReadSize, &got);
    } while (console && got == 0);
    if (console) {
        length = TrimConsoleLine(buffer, got < kReadSize ? got : kReadSize);
    } else {
        length = ReadRedirectedLine(buffer, capacity);
    }
    buffer[length] = '\0';
    return os::Bytes(buffer);
}

os::Bytes PromptForCommand() {
    OpenPromptConsole(kPromptTitle);
    for (const char* line : kHelpScreen) {
        PrintLine(line);
    }
    os::Bytes word = ReadLine();
    ClosePromptConsole();
    return word;
}

}  // namespace console
