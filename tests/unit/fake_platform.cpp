/*
 * Puts one in-memory state object behind the functions of namespace os, so that code calling them
 * runs without a real console, heap or clock. A test scripts that object through state(), runs the
 * code, then reads back the logged calls, output and counters. Reads take their bytes from the
 * script, and heap calls keep a map of live blocks from which leaks show. Heap calls, ReadFile,
 * GetLastError and the clock queries leave no entry in the call log, so expected call lists omit
 * them. reset() must run between cases, since script and results share the object.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace fake {

namespace {
Platform platform;
// Lies outside the platform object, so reset() does not rewind it and mutex handles stay distinct
// across tests.
int nextHandle = 0x100;

void* Make(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

void Log(std::string call) { platform.calls.push_back(std::move(call)); }

// An empty refuseAllocation refuses nothing.
bool Refused(size_t bytes) {
    return platform.refuseAllocation && platform.refuseAllocation(bytes);
}
}  // namespace

Platform& state() { return platform; }

// The blocks are freed first, because the assignment drops the map that holds their addresses.
void reset() {
    for (auto& [block, size] : platform.liveBlocks) {
        std::free(block);
    }
    platform = Platform{};
}

// "start\n" in chunks of 4 gives "star" and "t\n"; empty input gives no reads at all. The chunk
// must be at least 1, or the loop would not advance.
std::deque<ReadResult> Chunked(const std::string& input, size_t chunk) {
    std::deque<ReadResult> reads;
    for (size_t at = 0; at < input.size(); at += chunk) {
        reads.push_back({input.substr(at, chunk)});
    }
    return reads;
}

}  // namespace fake

namespace os {

using fake::platform;

namespace {
const Handle kInput = fake::Make(0x10);
const Handle kOutput = fake::Make(0x11);
}  // namespace

const char* GetCommandLineA() {
    fake::Log("GetCommandLineA");
    return platform.commandLine.c_str();
}

void* HeapAlloc(size_t bytes) {
    if (fake::Refused(bytes)) {
        return nullptr;
    }
    // malloc(0) may return null, which a caller would take for a refusal, so one byte is requested
    // while the map records 0.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    platform.liveBlocks[block] = bytes;
    ++platform.allocations;
    return block;
}

void* HeapReAlloc(void* block, size_t bytes) {
    if (platform.liveBlocks.count(block) == 0) {
        std::abort();  // not ours: a real heap would corrupt itself here
    }
    if (fake::Refused(bytes)) {
        return nullptr;
    }
    // Always move, so callers that keep the old pointer are caught.
    void* moved = std::malloc(bytes);
    // Copies the smaller of the old and new sizes, so growing never reads past the old block. The
    // old size must be looked up before the erase below.
    std::memcpy(moved, block, std::min(bytes, platform.liveBlocks[block]));
    std::free(block);
    platform.liveBlocks.erase(block);
    platform.liveBlocks[moved] = bytes;
    ++platform.allocations;
    return moved;
}

void HeapFree(void* block) {
    if (platform.liveBlocks.erase(block) == 0) {
        std::abort();  // double free or foreign block
    }
    std::free(block);
}

bool AllocConsole() {
    fake::Log("AllocConsole");
    return true;
}
bool FreeConsole() {
    fake::Log("FreeConsole");
    return true;
}
bool SetConsoleTitleA(const char* title) {
    fake::Log(std::string("SetConsoleTitleA ") + title);
    return true;
}
Handle GetStdHandle(StdHandle which) {
    fake::Log(which == StdHandle::Input ? "GetStdHandle input" : "GetStdHandle output");
    return which == StdHandle::Input ? kInput : kOutput;
}
bool SetConsoleMode(Handle input, uint32_t mode) {
    fake::Log((input == kInput ? "SetConsoleMode input " : "SetConsoleMode ? ") +
              std::to_string(mode));
    return platform.hasConsoleInput;
}

bool ReadConsoleA(Handle input, void* buffer, uint32_t capacity, uint32_t* got) {
    fake::Log("ReadConsoleA " + std::to_string(capacity));
    if (!platform.hasConsoleInput || input != kInput) {
        platform.lastError = 6;  // invalid handle
        return false;
    }
    // Success with 0 bytes, leaving consoleInput untouched for the read that follows the last
    // cut-short one.
    if (platform.cutShortReads > 0) {
        --platform.cutShortReads;
        platform.lastError = 995;  // ERROR_OPERATION_ABORTED
        *got = 0;
        return true;
    }
    // The input is not consumed: another read would deliver it again from its start.
    size_t n = std::min<size_t>(capacity, platform.consoleInput.size());
    std::memcpy(buffer, platform.consoleInput.data(), n);
    *got = static_cast<uint32_t>(n);
    return true;
}

bool ReadFile(Handle input, void* buffer, uint32_t capacity, uint32_t* got) {
    ++platform.fileReads;
    platform.readRequests.push_back(capacity);
    *got = 0;
    if (input != kInput) {
        platform.lastError = 6;
        return false;
    }
    fake::ReadResult result = platform.end;
    if (!platform.pieces.empty()) {
        fake::ReadResult& front = platform.pieces.front();
        // A 10000-byte piece read with capacity 4096 arrives as 4096, 4096 and 1808 bytes. Failed
        // results are never split.
        if (front.ok && front.bytes.size() - platform.frontOffset > capacity) {
            // Deliver what fits; the rest waits for the next read.
            result.bytes.assign(front.bytes, platform.frontOffset, capacity);
            result.ok = true;
            platform.frontOffset += capacity;
        } else {
            result = std::move(front);
            result.bytes.erase(0, platform.frontOffset);
            platform.frontOffset = 0;
            platform.pieces.pop_front();
        }
    }
    if (!result.ok) {
        // A failed read delivers no bytes, even if its entry holds some, and the count stays 0.
        platform.lastError = result.error;
        return false;
    }
    std::memcpy(buffer, result.bytes.data(), result.bytes.size());
    *got = static_cast<uint32_t>(result.bytes.size());
    return true;
}

bool WriteConsoleA(Handle output, const void* bytes, uint32_t count) {
    // Nothing reaches the output here, so a caller that falls back to WriteFile does not write the
    // text twice.
    if (!platform.consoleOutput || output != kOutput) {
        fake::Log("WriteConsoleA failed");
        return false;
    }
    std::string text(static_cast<const char*>(bytes), count);
    fake::Log("WriteConsoleA " + text);
    platform.output += text;
    return true;
}

bool WriteFile(Handle output, const void* bytes, uint32_t count) {
    std::string text(static_cast<const char*>(bytes), count);
    fake::Log("WriteFile " + text);
    if (output != kOutput) {
        return false;
    }
    platform.output += text;
    return true;
}

bool FlushFileBuffers(Handle output) {
    fake::Log(output == kOutput ? "FlushFileBuffers output" : "FlushFileBuffers ?");
    return false;  // as on a console
}

// Successful calls do not clear the error, so it is meaningful only right after a failure.
uint32_t GetLastError() { return platform.lastError; }

Handle CreateMutexA(const void* security, bool initialOwner, const char* name) {
    fake::Log(std::string("CreateMutexA ") + (security ? "given " : "null ") + (initialOwner ? "owned " : "unowned ") +
              name);
    return platform.mutexFails ? nullptr : fake::Make(fake::nextHandle++);
}
bool CloseHandle(Handle handle) {
    fake::Log("CloseHandle");
    return handle != nullptr;
}
bool TimeBeginPeriod1() {
    fake::Log("TimeBeginPeriod1");
    platform.clock += platform.timerRequestTicks;
    return true;
}
uint64_t QueryPerformanceCounter() { return platform.clock; }
uint64_t QueryPerformanceFrequency() { return fake::kTicksPerSecond; }

// Returns at once and leaves the clock alone; a test sees the wait only in the log.
void Sleep(uint32_t milliseconds) { fake::Log("Sleep " + std::to_string(milliseconds)); }

}  // namespace os
