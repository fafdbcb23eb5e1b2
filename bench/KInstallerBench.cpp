// Installs four web programs through the software installer and compares the total time with the
// ideal pipeline built from the stage times of the same run: downloads one after another, setups one
// after another in list order, setup i as soon as download i and setup i-1 have ended. The gaps
// between one stage's end and the next start show where time is lost.
//   KInstallerBench <port> <package size> <package sha1> <setup ms> <install folder>
// The server serves the package as setup0.exe .. setup3.exe; the package is the setup fixture.
#include "KException.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KHttpFileDownload.h"
#include "KProgramConfig.h"
#include "KSoftwareInstaller.h"
#include "KXmlPath.h"
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
const int kPrograms = 4;
// The real run may take at most 15% longer than the ideal pipeline.
const double kTarget = 1.15;

double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

// Escapes what would break a double-quoted attribute. Each input character is handled once, so the
// ampersand of an inserted entity is not escaped again: "a&b" with its quotes becomes
// &quot;a&amp;b&quot;.
std::wstring XmlEscape(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text)
        out += c == L'&' ? L"&amp;" : c == L'"' ? L"&quot;" : c == L'<' ? L"&lt;" : std::wstring(1, c);
    return out;
}

// Gets a program configuration by parsing a minimal document and handing its program node to the
// constructor. The same arguments serve as normal and as silent ones, so the setup gets them in
// either mode.
std::unique_ptr<CKProgramConfig> WebProgram(const std::wstring& id, const std::wstring& url, int64_t size,
                                            const std::wstring& sha1, const std::wstring& args)
{
    const std::wstring a = XmlEscape(args);
    XmlNode root;
    XmlParseSettings settings;
    root.Load(KFormat(L"<c><programs><program id=\"%s\" name=\"%s\"><version-info/><setup-prog path=\"%s\" "
                      L"type=\"exe\" arg=\"%s\" arg-silent=\"%s\" filesize=\"%lld\" sha1checksum=\"%s\"/>"
                      L"</program></programs></c>",
                      id.c_str(), id.c_str(), XmlEscape(url).c_str(), a.c_str(), a.c_str(), (long long)size,
                      sha1.c_str()),
              settings);
    return std::make_unique<CKProgramConfig>(*SelectNode(&root, L"programs/program"), L"en-uk", Web, L"");
}

// Times in seconds as given by Now; -1 means that the point was not reached.
struct Stage
{
    double start = -1, end = -1;
    double Length() const { return end - start; }
};

// Records when each stage starts and ends while the base class does the real work. Each override
// calls its base method, and the placing of the clock decides whether the base's work counts as
// part of a stage or as a gap.
class TimedInstaller : public CKSoftwareInstaller
{
public:
    // Guards the times and results below, which the callbacks write and wmain reads.
    std::mutex mutex;
    Stage downloads[kPrograms], setups[kPrograms];
    int downloadResults[kPrograms] = {-1, -1, -1, -1};
    bool setupOk[kPrograms] = {};
    double finished = -1;
    int result = -1;
    // Manual reset, so a signal given before the wait is kept and a second one does no harm.
    KHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    // Clear has to run here: by the time the base destructor runs, the members above are gone and
    // virtual calls no longer reach these overrides.
    ~TimedInstaller() override { Clear(); }
    void OnDownloadStarted(int i) override
    {
        CKSoftwareInstaller::OnDownloadStarted(i);
        Mark(i, [&] { downloads[i].start = Now(); });
    }
    void OnDownloadFinished(int i, int r) override
    {
        // Timed before the base: the base hands the package over and starts the next download.
        const double t = Now();
        Mark(i, [&] {
            downloads[i].end = t;
            downloadResults[i] = r;
        });
        CKSoftwareInstaller::OnDownloadFinished(i, r);
        // A failed download ends the run without a setup.
        if (r != 0)
            SetEvent(done.get());
    }
    void OnInstallStarted(int i) override
    {
        CKSoftwareInstaller::OnInstallStarted(i);
        Mark(i, [&] { setups[i].start = Now(); });
    }
    void OnInstallFinished(int i, bool ok, bool reboot, bool canceled) override
    {
        // Taken before the base call, so its work shows up as a gap and not as setup time.
        const double t = Now();
        CKSoftwareInstaller::OnInstallFinished(i, ok, reboot, canceled);
        Mark(i, [&] {
            setups[i].end = t;
            setupOk[i] = ok;
        });
    }
    // The result is read after the base call, which receives it by reference and may change it.
    // The event is set after the lock is released, so the woken wmain need not wait for the mutex.
    void OnFinished(int& r) override
    {
        CKSoftwareInstaller::OnFinished(r);
        {
            std::lock_guard<std::mutex> l(mutex);
            finished = Now();
            result = r;
        }
        SetEvent(done.get());
    }

private:
    // Runs f under the lock and drops an index outside the arrays. The mutex is not recursive, so
    // f must not call Mark again; the base calls are kept outside for the same reason.
    template <class F> void Mark(int i, F f)
    {
        if (i < 0 || i >= kPrograms)
            return;
        std::lock_guard<std::mutex> l(mutex);
        f();
    }
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6)
    {
        fwprintf(stderr, L"usage: KInstallerBench <port> <size> <sha1> <setup ms> <install folder>\n");
        return 2;
    }
    const std::wstring port = argv[1], sha1 = argv[3], setupMs = argv[4], installRoot = argv[5];
    const int64_t size = _wtoi64(argv[2]);
    // The installer reuses a package already in its folder: ids of this run only.
    const std::wstring tag = KFormat(L"bench_%lu_%lu_", GetCurrentProcessId(), GetTickCount());
    // Declared outside the try block: the installer is given raw pointers to these objects, and
    // the cleanup at the end needs their ids even after an exception.
    std::vector<std::unique_ptr<CKProgramConfig>> programs;
    int rc = 0;
    try
    {
        for (int i = 0; i < kPrograms; ++i)
        {
            const std::wstring id = tag + std::to_wstring(i);
            const std::wstring url = KFormat(L"http://127.0.0.1:%s/setup%d.exe", port.c_str(), i);
            // Each program installs into a folder of its own, named after its id; the quotes keep
            // a path with blanks in one argument.
            const std::wstring args = setupMs + L" 0 \"" + CKFileUtilities::ConcatPathname(installRoot, id) + L"\"";
            programs.push_back(WebProgram(id, url, size, sha1, args));
        }

        double t0, total;
        double dStart[kPrograms], dLen[kPrograms], sStart[kPrograms], sLen[kPrograms];
        bool failed = false;
        {
            // Lives in an inner block, so it is destroyed before the results are evaluated and
            // well before the programs it points to.
            TimedInstaller installer;
            for (auto& p : programs)
                installer.AddProgramConfig(p.get());
            t0 = Now();
            installer.Start(true, false);
            if (WaitForSingleObject(installer.done.get(), 120000) != WAIT_OBJECT_0)
            {
                fwprintf(stderr, L"the installation did not end within two minutes\n");
                failed = true;
            }
            // Needed even after the wait: on a timeout or a failed download, callbacks may still
            // arrive while the times are read.
            std::lock_guard<std::mutex> l(installer.mutex);
            // Without a finishing time the present moment stands in; failed runs print no total.
            total = (installer.finished >= 0 ? installer.finished : Now()) - t0;
            for (int i = 0; i < kPrograms; ++i)
            {
                const Stage &d = installer.downloads[i], &s = installer.setups[i];
                // The initial values do the work here: a download never finished still has result
                // -1, and a setup never ended has an end below 0.
                if (installer.downloadResults[i] != 0 || !installer.setupOk[i] || s.end < 0)
                {
                    fwprintf(stderr, L"program %d: download result %d, setup %ls\n", i,
                             installer.downloadResults[i], s.end < 0 ? L"not run" : installer.setupOk[i] ? L"ok" : L"failed");
                    failed = true;
                }
                // Made relative to the start of the run. For a stage that was not reached the
                // numbers mean nothing, but then failed is set and they go unused.
                dStart[i] = d.start - t0;
                dLen[i] = d.Length();
                sStart[i] = s.start - t0;
                sLen[i] = s.Length();
            }
        }
        if (failed)
            rc = 1;
        else
        {
            // The ideal pipeline with the measured stage lengths and no gaps.
            double dEnd = 0, sEnd = 0, sequential = 0;
            wprintf(L"stage times from Start (s):\n");
            wprintf(L"  #  download start   end    len | setup start   end    len | gap before download  gap before setup\n");
            // Zero is the moment of Start, so the first gap is the delay before the first download
            // begins.
            double prevDEnd = 0, prevSEnd = 0;
            for (int i = 0; i < kPrograms; ++i)
            {
                dEnd += dLen[i];
                // With downloads of 1 s and setups of 2 s, dEnd runs 1, 2, 3, 4 and sEnd 3, 5, 7,
                // 9: the ideal is 9 s, against 12 s in sequence.
                sEnd = std::max(dEnd, sEnd) + sLen[i];
                sequential += dLen[i] + sLen[i];
                const double realDEnd = dStart[i] + dLen[i], realSEnd = sStart[i] + sLen[i];
                // A setup may start once its package is there and the setup before it has ended.
                const double ready = std::max(realDEnd, i ? prevSEnd : 0.0);
                wprintf(L"  %d     %7.3f %7.3f %6.3f |   %7.3f %7.3f %6.3f |   %8.1f ms        %8.1f ms\n", i,
                        dStart[i], realDEnd, dLen[i], sStart[i], realSEnd, sLen[i], (dStart[i] - prevDEnd) * 1000,
                        (sStart[i] - ready) * 1000);
                prevDEnd = realDEnd;
                prevSEnd = realSEnd;
            }
            // For an ideal of 9 s, a total of 9.9 s gives 1.10 and meets the target, while 10.8 s
            // gives 1.20 and misses it. The verdict is only printed; the exit code does not depend
            // on it.
            const double ratio = total / sEnd;
            wprintf(L"  last setup end to the end told: %.1f ms\n", (total - prevSEnd) * 1000);
            wprintf(L"total:      %.3f s\n", total);
            wprintf(L"ideal:      %.3f s (pipelined, measured stage lengths, no gaps)\n", sEnd);
            wprintf(L"sequential: %.3f s (sum of all stages)\n", sequential);
            wprintf(L"ratio total/ideal: %.3f (target <= %.2f): %ls\n", ratio, kTarget,
                    ratio <= kTarget ? L"met" : L"MISSED");
        }
    }
    catch (CKException& e)
    {
        fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        rc = 1;
    }
    // Removes the download folders after success and failure alike. Each program has its own try
    // block, so one folder that cannot be deleted does not keep the others, and such an error
    // leaves the exit code as it was.
    for (auto& p : programs)
    {
        try
        {
            const std::wstring folder =
                CKFileUtilities::ConcatPathname(CKHttpFileDownload::GetDefaultTargetFolder(), p->GetProgramID());
            if (CKFileUtilities::IsDirectory(folder))
                CKFileUtilities::DeleteDirectory(folder);
        }
        catch (CKException& e)
        {
            fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        }
    }
    return rc;
}
