// Allocation helpers: exhaustion ends the program with one message, so no caller checks for null.
#include "core/hutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

void hutil_out_of_memory() {
    static const char message[] = "ERROR: Could not allocate memory\n";
    // fputs may need memory itself; write(2) through stdio unbuffered stderr is enough here.
    std::fputs(message, stderr);
    std::exit(-1);
}

void* hutil_alloc(size_t size) {
    void* p = std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) {
        hutil_out_of_memory();
    }
    return p;
}

char* hutil_strdup(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(hutil_alloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void hutil_free(void* p) {
    std::free(p);
}

void hutil_copy_text(char* dst, const char* src, size_t size) {
    if (size == 0) {
        return;
    }
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size) {
        n = size - 1;
    }
    if (n > 0) {
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

const char* hutil_runtime() {
    static time_t start = 0;
    static bool started = false;
    static char buffer[64];
    time_t now = std::time(nullptr);
    if (!started) {
        start = now;
        started = true;
    }
    long long elapsed = static_cast<long long>(now - start);
    if (elapsed < 0) {
        elapsed = 0;
    }
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", elapsed / 3600,
                  (elapsed / 60) % 60, elapsed % 60);
    return buffer;
}

// Every failed operator new ends the program the same way as hutil_alloc.
namespace {
[[noreturn]] void new_failed() {
    hutil_out_of_memory();
}
struct InstallNewHandler {
    InstallNewHandler() { std::set_new_handler(new_failed); }
} install_new_handler;
} // namespace

int hutil_hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
