/*
 * Tests the lock classes by watching them from a second owner. Since a Windows mutex lets its
 * owning thread in again, ownership is judged from another thread or a child process, through
 * ProbeFromAnotherThread or a competing lock. The holder test uses RecordingLock instead, which
 * counts calls and blocks nobody. Mutex names carry the process id, so that runs side by side do
 * not share an object, and named events keep the child process and this one in step.
 */
#include "KCOMLock.h"
#include "KLockHolder.h"
#include "KMutexLock.h"
#include "KProcess.h"
#include "KSystem.h"
#include "KTestSupport.h"
#include <aclapi.h>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
const DWORD kHangGuard = 60 * 1000;

// Grants or refuses as told and counts the calls, so a test can see whether a refused lock was
// unlocked by mistake.
class RecordingLock : public CKLock
{
public:
    explicit RecordingLock(bool grant) : m_grant(grant) {}
    bool Lock() override
    {
        ++locks;
        return m_grant;
    }
    void Unlock() override { ++unlocks; }
    int locks = 0;
    int unlocks = 0;

private:
    bool m_grant;
};

// Whether another thread could take the kernel mutex of that name right now.
DWORD ProbeFromAnotherThread(const std::wstring& objectName)
{
    // Stays WAIT_FAILED when the mutex cannot be opened, which callers can tell from WAIT_TIMEOUT,
    // meaning owned elsewhere.
    DWORD result = WAIT_FAILED;
    std::thread([&] {
        HANDLE h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, objectName.c_str());
        if (!h)
            return;
        // A zero timeout asks without waiting. An abandoned mutex counts as taken too, so after
        // both results it must be given back before the thread ends.
        result = WaitForSingleObject(h, 0);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
            ReleaseMutex(h);
        // An open handle would keep the named object alive and spoil a later check that it is
        // gone.
        CloseHandle(h);
    }).join();
    return result;
}
} // namespace

TEST(KSystem, MakeKernelObjectName)
{
    // The limit is 260 characters with the prefix included, and the end of the name is what
    // survives: the prefix takes 7, leaving 253 of the 260 b's, and the 40 a's are lost in both
    // forms. A name of exactly 253 still fits whole.
    const std::wstring long300 = std::wstring(40, L'a') + std::wstring(260, L'b');
    struct Case
    {
        std::wstring name;
        bool global;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Temp\\app.log", true, L"Global\\C__TEMP_APP_LOG"},
        {L"C:\\Temp\\app.log", false, L"C__TEMP_APP_LOG"},
        {L"CreatingWindow_MainDlg", false, L"CREATINGWINDOW_MAINDLG"},
        {L"x-y z.9", false, L"X_Y_Z_9"},
        {L"gr\u00fc\u00df\u00e9", false, L"GR\u00dc\u00df\u00c9"}, // letters of any script stay letters
        {L"", false, L""},
        {L"", true, L"Global\\"},
        {long300, true, L"Global\\" + std::wstring(253, L'B')},
        {long300, false, std::wstring(260, L'B')},
        {L"q" + std::wstring(252, L'b'), true, L"Global\\Q" + std::wstring(252, L'B')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKSystem::MakeKernelObjectName(c.name, c.global), c.expected)
            << std::string(c.expected.begin(), c.expected.end());
}

TEST(KCOMLock, SerialisesThreadsAndIsReentrant)
{
    CKCOMLock lock;
    // Two Locks need two Unlocks; with one missing, this thread would still own the lock and the
    // joins below would never return.
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Lock());
    lock.Unlock();
    lock.Unlock();

    // Unsynchronised read-modify-write: only the lock keeps the count right.
    volatile long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 200000; ++i)
        {
            CKLockHolder hold(&lock);
            // Without the lock both threads could read 5 and both write 6, losing one step; 2
            // times 200,000 steps must give 400,000.
            long v = counter;
            counter = v + 1;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 400000);
}

TEST(KLockHolder, ReleasesOnlyWhatItObtained)
{
    RecordingLock granted(true), refused(false);
    {
        CKLockHolder a(&granted);
        CKLockHolder b(&refused);
        EXPECT_TRUE(a.IsLocked());
        EXPECT_FALSE(b.IsLocked());
        CKLockHolder none(nullptr);
    }
    EXPECT_EQ(granted.locks, 1);
    EXPECT_EQ(granted.unlocks, 1);
    EXPECT_EQ(refused.locks, 1);
    EXPECT_EQ(refused.unlocks, 0);
}

TEST(KMutexLock, UnnamedMutexAndUnlockThatNeverRaises)
{
    CKMutexLock lock;
    lock.Unlock(); // no mutex yet: nothing
    EXPECT_TRUE(lock.Lock());
    EXPECT_TRUE(lock.Lock());
    lock.Unlock();
    lock.Unlock();
    lock.Unlock(); // not owned any more: logged, not raised
    // An exception leaving a thread function ends the whole process, so a raise here could not go
    // unnoticed.
    std::thread([&] { lock.Unlock(); }).join();
    lock.Clear();
    lock.Unlock();
}

TEST(KMutexLock, SameNameIsOneMutexThatOtherThreadsCannotTake)
{
    const std::wstring name = L"C:\\Temp\\KTest " + std::to_wstring(GetCurrentProcessId()) + L".log";
    // With process id 123 this gives Global\C__TEMP_KTEST_123_LOG, the name the system knows the
    // object by.
    const std::wstring objectName = CKSystem::MakeKernelObjectName(name, true);
    CKMutexLock first, second;
    first.Init(name, true);
    second.Init(name, true); // opens the existing one
    ASSERT_TRUE(first.Lock());
    EXPECT_EQ(ProbeFromAnotherThread(objectName), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(second.Lock()); // the same mutex, owned by this thread already
    second.Unlock();
    first.Unlock();
    EXPECT_EQ(ProbeFromAnotherThread(objectName), DWORD(WAIT_OBJECT_0));

    // Re-initialising lets go of the old object.
    first.Init(L"", false);
    second.Clear();
    // A named mutex vanishes with its last handle, so a failed open proves that both objects
    // closed theirs.
    EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, objectName.c_str()), nullptr);
}

TEST(KMutexLock, SharedMutexGrantsOthersUseButNotItsSecurity)
{
    const std::wstring name = L"KTestSecurity" + std::to_wstring(GetCurrentProcessId());
    CKMutexLock lock;
    lock.Init(name, false);
    // The access list grants nobody READ_CONTROL; the open succeeds because Windows gives an
    // object's owner that right implicitly.
    KHandle h(OpenMutexW(READ_CONTROL, FALSE, CKSystem::MakeKernelObjectName(name, false).c_str()));
    ASSERT_TRUE(h.valid());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(GetSecurityInfo(h.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd),
              DWORD(ERROR_SUCCESS));
    // dacl points into this block, so it must live until the last check of the entry.
    KLocalMem owned(sd);
    ASSERT_NE(dacl, nullptr); // a null list would let anyone take the object over
    ASSERT_EQ(dacl->AceCount, 1);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Mask, DWORD(SYNCHRONIZE | MUTEX_MODIFY_STATE));
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    EXPECT_TRUE(EqualSid(&ace->SidStart, everyone));
    FreeSid(everyone);
}

TEST(KMutexLock, NamedMutexIsSharedWithAnotherProcess)
{
    struct Case
    {
        bool global;
        bool abandon;
    } cases[] = {{false, false}, {true, true}, {true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.global ? (c.abandon ? "global, abandoned" : "global") : "session");
        const std::wstring id =
            std::to_wstring(GetCurrentProcessId()) + (c.global ? L"g" : L"s") + (c.abandon ? L"a" : L"r");
        // Both processes derive the mutex from the same log file path.
        const std::wstring logFile = L"C:\\Temp\\KTest shared " + id + L".log";
        const std::wstring ready = L"KTestReady" + id, release = L"KTestRelease" + id;
        // Both events exist before the child starts, so it can open them by name; being
        // manual-reset, they stay set however late the other side waits.
        KHandle readyEvent(CreateEventW(nullptr, TRUE, FALSE, ready.c_str()));
        KHandle releaseEvent(CreateEventW(nullptr, TRUE, FALSE, release.c_str()));

        CKProcess holder;
        holder.Run(KTEST_BUILT("tests/KLib/KSleepExit.exe"),
                   L"--hold-mutex \"" + logFile + L"\" " + (c.global ? L"1 " : L"0 ") + ready + L" " +
                       release + L" 17" + (c.abandon ? L" abandon" : L""),
                   L"");
        // Waiting for the process as well ends the wait at once when the child dies early; the
        // result is then WAIT_OBJECT_0 + 1 and the exit code is shown.
        HANDLE waits[] = {readyEvent.get(), holder.GetProcessHandle()};
        ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, kHangGuard), WAIT_OBJECT_0)
            << "holder ended with " << holder.GetExitCode();

        const std::wstring objectName = CKSystem::MakeKernelObjectName(logFile, c.global);
        EXPECT_EQ(ProbeFromAnotherThread(objectName), DWORD(WAIT_TIMEOUT)); // the other process owns it

        CKMutexLock mine;
        // Opened before the release, this handle keeps the same object alive when the holder ends.
        // Opened later, it could be a new mutex and the abandoned case would prove nothing.
        mine.Init(logFile, c.global);
        SetEvent(releaseEvent.get());
        EXPECT_TRUE(mine.Lock()); // once released, or abandoned when the holder ends
        mine.Unlock();
        ASSERT_EQ(WaitForSingleObject(holder.GetProcessHandle(), kHangGuard), WAIT_OBJECT_0);
        EXPECT_EQ(holder.GetExitCode(), DWORD(17));
    }
}

TEST(KMutexLock, LockForWindowCreationFindsAndActivatesTheFirstWindow)
{
    const std::wstring cls = L"KTestWnd" + std::to_wstring(GetCurrentProcessId());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls.c_str();
    ASSERT_NE(RegisterClassW(&wc), 0);
    const std::wstring objectName = CKSystem::MakeKernelObjectName(L"CreatingWindow_" + cls, false);
    EXPECT_EQ(objectName, L"CREATINGWINDOW_KTESTWND" + std::to_wstring(GetCurrentProcessId()));

    CKMutexLock first;
    HWND found = reinterpret_cast<HWND>(1);
    // True means no window of the class exists and the caller holds the lock to create one. False
    // leaves two cases: a window in found with the lock still held, or no window and no lock
    // because time ran out.
    EXPECT_TRUE(first.LockForWindowCreation(cls, true, &found));
    EXPECT_EQ(found, reinterpret_cast<HWND>(1));                        // nothing written without a window
    EXPECT_EQ(ProbeFromAnotherThread(objectName), DWORD(WAIT_TIMEOUT)); // held while creating
    HWND window = CreateWindowW(cls.c_str(), L"first", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    first.Unlock();
    EXPECT_EQ(ProbeFromAnotherThread(objectName), DWORD(WAIT_OBJECT_0));

    CKMutexLock second;
    EXPECT_FALSE(second.LockForWindowCreation(cls, false, &found));
    EXPECT_EQ(found, window);
    EXPECT_FALSE(IsWindowVisible(window)); // left alone without the activate flag
    EXPECT_EQ(ProbeFromAnotherThread(objectName), DWORD(WAIT_TIMEOUT)); // still held on a false result
    second.Unlock();

    CKMutexLock third;
    EXPECT_FALSE(third.LockForWindowCreation(cls, true));
    EXPECT_TRUE(IsWindowVisible(window));
    third.Unlock();

    ShowWindow(window, SW_MINIMIZE);
    if (IsIconic(window))
    {
        EXPECT_FALSE(third.LockForWindowCreation(cls, true));
        EXPECT_FALSE(IsIconic(window));
        third.Unlock();
    }
    DestroyWindow(window);
    UnregisterClassW(cls.c_str(), wc.hInstance);
    // Answer what activating the window sent this thread, so that nobody waits on it at exit.
    MSG msg;
    // Twenty rounds with 10 ms pauses, some 200 ms, since messages may still arrive after the
    // queue was first empty.
    for (int i = 0; i < 20; ++i)
    {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(10);
    }
}

TEST(KMutexLock, WindowCreationLockHeldElsewhereGivesUpInTime)
{
    const std::wstring cls = L"KTestBusy" + std::to_wstring(GetCurrentProcessId());
    CKMutexLock holder;
    ASSERT_TRUE(holder.LockForWindowCreation(cls, false));
    std::atomic<int> outcome{-1};
    std::atomic<bool> wrote{false};
    // Another thread is another owner: it cannot take the mutex this thread holds.
    std::thread other([&] {
        CKMutexLock mine;
        HWND found = nullptr;
        // The holder keeps the lock until after the join, so this call can only end by its time
        // limit of 300.
        outcome = mine.LockForWindowCreation(cls, false, &found, 300) ? 1 : 0;
        wrote = found != nullptr;
    });
    other.join();
    EXPECT_EQ(outcome.load(), 0);
    EXPECT_FALSE(wrote.load()); // no window: the caller knows it was the time that ran out
    holder.Unlock();
    std::thread later([&] {
        CKMutexLock mine;
        outcome = mine.LockForWindowCreation(cls, false, nullptr, 300) ? 1 : 0;
        mine.Unlock();
    });
    later.join();
    EXPECT_EQ(outcome.load(), 1);
}
