#include "KBackgroundLibrary.h"
#include "KStartupIdle.h"
#include <gtest/gtest.h>

namespace
{
bool Loaded(const wchar_t* name)
{
    return GetModuleHandleW(name) != nullptr;
}

bool LoadedWithin(const wchar_t* name, DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!Loaded(name) && GetTickCount64() < end)
        Sleep(10);
    return Loaded(name);
}
} // namespace

// The start-up signal is the process's own and stays set: one test walks through its life.
TEST(KBackgroundLibrary, LoadsOnceTheFirstWindowIsUpOrWhenAskedForAndNeverOnlyToBeFreed)
{
    ASSERT_FALSE(Loaded(L"mapi32.dll"));
    ASSERT_FALSE(Loaded(L"hhctrl.ocx"));
    ASSERT_FALSE(Loaded(L"msimtf.dll"));

    // Gone before the window came up: nothing was loaded only to be freed.
    {
        CKBackgroundLibrary early(L"mapi32.dll");
    }
    EXPECT_FALSE(Loaded(L"mapi32.dll"));

    // Asked for: loaded then and there, from the system folder, and freed with the object.
    {
        CKBackgroundLibrary asked(L"hhctrl.ocx");
        HMODULE module = asked.Get();
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module, GetModuleHandleW(L"hhctrl.ocx"));
        EXPECT_EQ(asked.Get(), module) << "loaded once";
    }
    EXPECT_FALSE(Loaded(L"hhctrl.ocx"));

    // Waiting: not loaded while the first window is being built, loaded once it is up.
    CKBackgroundLibrary waiting(L"msimtf.dll");
    Sleep(200);
    EXPECT_FALSE(Loaded(L"msimtf.dll"));
    CKStartupIdle::Signal();
    EXPECT_TRUE(LoadedWithin(L"msimtf.dll", 10000));
    EXPECT_EQ(waiting.Get(), GetModuleHandleW(L"msimtf.dll"));

    CKBackgroundLibrary missing(L"no-such-library-here.dll");
    EXPECT_EQ(missing.Get(), nullptr);
}
