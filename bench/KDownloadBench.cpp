// Times one download through CKHttpFileDownload (size and SHA-1 checked), or one SHA-1 of a file.
//   KDownloadBench download <url> <size> <sha1> <target-folder>
//   KDownloadBench hash <file>
#include "KHttpFileDownload.h"
#include "KSignature.h"
#include "KStringHelper.h"
#include <chrono>
#include <cstdio>
#include <string>

namespace
{
// Turns the callbacks of the download into one event and one result that wmain can wait for.
struct Waiter : CKHttpFileDownloadCallback
{
    // Manual reset: the signal stays set even if the callback comes before the wait begins.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Stays -1 when only an error is reported, so wmain still sees a failure.
    int result = -1;
    void ErrorOccured(const CKException& e) override
    {
        fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        SetEvent(done);
    }
    void DownloadProgress(int64_t, int64_t) override {}
    void DownloadFinished(int r, const std::wstring&, int, const std::wstring&) override
    {
        // Stored before the event is set, because wmain reads it as soon as the wait returns.
        result = r;
        SetEvent(done);
    }
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        std::wstring mode = argc > 1 ? argv[1] : L"";
        // Started before the objects are created, so their setup is part of the time.
        auto start = std::chrono::steady_clock::now();
        if (mode == L"download" && argc == 6)
        {
            CKHttpFileDownload download;
            Waiter w;
            download.StartDownload(argv[2], _wtoi64(argv[3]), argv[4], &w, L"", argv[5], L"bench.bin");
            WaitForSingleObject(w.done, INFINITE);
            if (w.result != 0)
            {
                fwprintf(stderr, L"download result %d\n", w.result);
                return 1;
            }
        }
        else if (mode == L"hash" && argc == 3)
        {
            CKSignature sig;
            sig.Initialize();
            KBytes value;
            sig.CalculateSHA1Hash(argv[2], value);
            // The hash goes to stderr; stdout carries nothing but the seconds, which a calling
            // script can read directly.
            fwprintf(stderr, L"%ls\n", CKStringHelper::BytesToHexString(value.data(), value.size()).c_str());
        }
        else
        {
            fwprintf(stderr, L"usage: KDownloadBench download <url> <size> <sha1> <folder> | hash <file>\n");
            // 2 marks wrong usage, 1 a failed download or an exception.
            return 2;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wprintf(L"%.3f\n", seconds);
        return 0;
    }
    catch (const CKException& e)
    {
        fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        return 1;
    }
}
