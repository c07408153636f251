// The two memory routines that the compiler calls on its own, even with
// -fno-builtin, in programs linked without a C runtime.
#include <cstddef>

extern "C" {

// Volatile keeps the compiler from turning the loops back into calls to
// themselves.
void* memset(void* dest, int value, size_t count) {
    auto* d = static_cast<volatile unsigned char*>(dest);
    while (count-- > 0) {
        *d++ = static_cast<unsigned char>(value);
    }
    return dest;
}

void* memcpy(void* dest, const void* src, size_t count) {
    auto* d = static_cast<volatile unsigned char*>(dest);
    const auto* s = static_cast<const unsigned char*>(src);
    while (count-- > 0) {
        *d++ = *s++;
    }
    return dest;
}

}  // extern "C"
