// Owned resources for a program without a C runtime: heap bytes and handles,
// each with one owner, released by scope.
#pragma once

#include "platform/platform.h"

namespace os {

// A NUL-terminated byte string on the process heap (the program's words and
// lines). Move-only; an empty Bytes holds no block and reads as "".
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(char* block) : block_(block) {}
    Bytes(Bytes&& other) noexcept : block_(other.release()) {}
    Bytes& operator=(Bytes&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { reset(nullptr); }

    const char* c_str() const { return block_ ? block_ : ""; }
    char* release() {
        char* block = block_;
        block_ = nullptr;
        return block;
    }
    void reset(char* block) {
        if (block_) {
            HeapFree(block_);
        }
        block_ = block;
    }

private:
    char* block_ = nullptr;
};

// A handle closed on scope exit. Only nullptr counts as "none": the program
// owns just mutex handles, which never use the other invalid value.
class UniqueHandle {
public:
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() {
        if (handle_) {
            CloseHandle(handle_);
        }
    }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    Handle handle_;
};

}  // namespace os
