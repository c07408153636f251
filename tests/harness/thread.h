// A joinable thread over CreateThread: this toolchain's C++ library has no
// std::thread.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace win {

class Thread {
public:
    Thread() = default;
    explicit Thread(std::function<void()> body) : body_(new std::function<void()>(std::move(body))) {
        handle_ = CreateThread(nullptr, 0, &Start, body_, 0, nullptr);
    }
    Thread(const Thread&) = delete;
    Thread& operator=(Thread&& other) {
        join();
        handle_ = other.handle_;
        body_ = other.body_;
        other.handle_ = nullptr;
        other.body_ = nullptr;
        return *this;
    }
    ~Thread() { join(); }
    bool joinable() const { return handle_ != nullptr; }
    void join() {
        if (handle_ != nullptr) {
            WaitForSingleObject(handle_, INFINITE);
            CloseHandle(handle_);
            handle_ = nullptr;
        }
        delete body_;
        body_ = nullptr;
    }

private:
    static DWORD WINAPI Start(void* body) {
        (*static_cast<std::function<void()>*>(body))();
        return 0;
    }
    HANDLE handle_ = nullptr;
    std::function<void()>* body_ = nullptr;
};

}  // namespace win
