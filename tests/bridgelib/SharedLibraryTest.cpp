// libBriskDLL.so itself, loaded as an outside caller would load it. It has a
// HID layer of its own inside, on the system's hidraw bus.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "bridgelib/BriskDLL.h"

namespace {

// dlsym looks names up as exact strings, so these are the plain, unmangled ones. An export added
// to the library is checked only once it is listed here.
const char* const kExports[] = {
    "BriskDllInt",           "BriskGetHidGuid",     "BriskGetDevicePath",   "BriskOpenDevice",
    "BriskOpenDevicePath",   "BriskGetAttributes",  "BriskGetBufferLen",    "BriskCloseDevice",
    "BriskSetTimeOut",       "BriskReadData",       "BriskWriteData",       "BriskInitThreadData",
    "BriskGetThreadDataLen", "BriskReadThreadData", "BriskClearThreadData", "BriskStopThread",
    "BriskGetCFG",           "BriskSetCFG",         "BriskSetDEF",          "BriskReset",
};

// Each test loads the library afresh, and pointers from Get must not be used after TearDown.
class SharedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at once, so a missing dependency fails here and not in
        // the middle of a test. RTLD_LOCAL keeps the library's symbols from serving later lookups
        // by others.
        library_ = ::dlopen(BRISK_DLL_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << ::dlerror();
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and then there is nothing to close.
        if (library_) ::dlclose(library_);
    }

    template <typename Function>
    Function* Get(const char* name) {
        // Gives null for a missing name, so callers assert the pointer before calling through it.
        return reinterpret_cast<Function*>(::dlsym(library_, name));
    }

    void* library_ = nullptr;
};

TEST_F(SharedLibrary, ResolvesEveryExport) {
    for (const char* name : kExports) EXPECT_NE(::dlsym(library_, name), nullptr) << name;
    // Internals stay hidden.
    EXPECT_EQ(::dlsym(library_, "_ZN7ohmwise9bridgelib8DllInitEv"), nullptr);
}

TEST_F(SharedLibrary, IsReadyAndWalksItsBusToTheEnd) {
    auto* dllInt = Get<decltype(BriskDllInt)>("BriskDllInt");
    auto* getPath = Get<decltype(BriskGetDevicePath)>("BriskGetDevicePath");
    ASSERT_TRUE(dllInt && getPath);
    EXPECT_EQ(dllInt(), 1);
    // Whatever hidraw nodes this machine has, the walk ends with 259.
    char path[1024];
    // The limit of 10000 keeps a walk that never fails from hanging the test.
    uint32_t index = 0;
    while (getPath(index, path, sizeof path) && index < 10000) ++index;
    EXPECT_EQ(errno, BRISK_ERROR_NO_MORE_ITEMS);
}

TEST_F(SharedLibrary, RefusesWhatItDoesNotKnow) {
    auto* close = Get<decltype(BriskCloseDevice)>("BriskCloseDevice");
    auto* open = Get<decltype(BriskOpenDevicePath)>("BriskOpenDevicePath");
    ASSERT_TRUE(close && open);
    errno = 0;
    EXPECT_EQ(close(4242), 0);
    EXPECT_EQ(errno, EBADF);
    // errno still holds EBADF from the close, so EINVAL can only come from this call.
    EXPECT_EQ(open(nullptr), BRISK_INVALID_HANDLE);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
