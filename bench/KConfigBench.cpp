// Loads a generated setup configuration and lists its programs by category, for 200 and 2,000
// programs in 20 categories; the time should grow about linearly with the program count.
#include "KException.h"
#include "KFormat.h"
#include "KInstallConfig.h"
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace
{
const int kCategories = 20;

// Builds the input as text. Programs are dealt out to the categories in turn, so each of the 20
// gets 10 programs out of 200 or 100 out of 2,000.
std::wstring GenerateConfig(int programs)
{
    std::wstring xml =
        L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<setupconfig>\n"
        L"  <updateserver downloadsurl=\"http://downloads.example.com/bin/\"/>\n  <categories>\n";
    for (int c = 0; c < kCategories; ++c)
        xml += KFormat(
            L"    <category id=\"cat%d\"><resourceText lang=\"en-uk\" text=\"Category %d\"/></category>\n", c,
            c);
    xml += L"  </categories>\n  <programs>\n";
    // Program 25 lands in cat5 with version 5.3.25 and an upgrade code starting with 00000019; the
    // running number keeps ids and upgrade codes distinct.
    for (int p = 0; p < programs; ++p)
        xml += KFormat(
            L"    <program id=\"prog%d\" name=\"Program %d\" category=\"cat%d\" vendor=\"valdor\" "
            L"default=\"true\">\n"
            L"      <version-info version=\"%d.%d.%d\" "
            L"upgrade-code=\"{%08X-0000-0000-0000-000000000000}\"/>\n"
            L"      <setup-prog lang=\"en-uk\" path=\"pkg\\prog%d.msi\" type=\"msi\" filesize=\"%d\"/>\n"
            L"      <resources><resourceText id=\"name\" lang=\"en-uk\" text=\"Program %d\"/></resources>\n"
            L"    </program>\n",
            p, p, p % kCategories, p % 7 + 1, p % 11, p, p, p, p * 1000, p);
    xml += L"  </programs>\n</setupconfig>\n";
    return xml;
}

// Seconds from the performance counter; only the difference of two calls means anything.
double Now()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

struct Timing
{
    // Starts far above any real run, so the first run replaces it.
    double load = 1e9;
    double query = 1e9;
    double Total() const { return load + query; }
};

// The best of a few runs, so that a busy machine disturbs the ratio less.
Timing Measure(int programs, int runs)
{
    // Generated once, outside the timed part.
    const std::wstring xml = GenerateConfig(programs);
    Timing best;
    for (int run = 0; run < runs; ++run)
    {
        // A fresh object for each run, so every load starts from an empty configuration.
        CKInstallConfig config;
        const double start = Now();
        config.LoadBaseConfig(xml);
        // Both calls take the same text, and both count as load time.
        config.AddProgramConfigs(xml, Media, true, L"");
        const double loaded = Now();
        size_t listed = 0;
        std::vector<CKProgramVersionSet*> sets;
        for (size_t c = 0; c < config.GetCategoryCount(); ++c)
        {
            // The vector is reused between categories; the sum below is right only if each call
            // replaces its content.
            config.GetProgramConfigsByCategory(config.GetCategoryId(c), sets);
            listed += sets.size();
        }
        const double queried = Now();
        // A run that loses or repeats programs must not yield a timing, so a wrong count ends the
        // whole benchmark.
        if (listed != size_t(programs) || config.GetProgramCount() != size_t(programs))
        {
            fwprintf(stderr, L"wrong result: %zu listed, %zu loaded of %d\n", listed,
                     config.GetProgramCount(), programs);
            exit(1);
        }
        // The two minima are kept apart, so Total may join the load of one run with the query of
        // another.
        if (loaded - start < best.load)
            best.load = loaded - start;
        if (queried - loaded < best.query)
            best.query = queried - loaded;
    }
    return best;
}
} // namespace

int main()
{
    try
    {
        Measure(200, 1); // warm up the libraries and the heap
        // The same number of runs for both sizes: a best of more runs would favour one side.
        const Timing small = Measure(200, 5);
        const Timing large = Measure(2000, 5);
        wprintf(L"programs  load ms  query ms  total ms\n");
        wprintf(L"%8d  %7.1f  %8.1f  %8.1f\n", 200, small.load * 1000, small.query * 1000,
                small.Total() * 1000);
        wprintf(L"%8d  %7.1f  %8.1f  %8.1f\n", 2000, large.load * 1000, large.query * 1000,
                large.Total() * 1000);
        // Strictly linear growth would give 10; the limit of 12 leaves room for a fifth more.
        const double ratio = large.Total() / small.Total();
        wprintf(L"ratio 2000/200: %.2f (load %.2f, query %.2f); target below 12: %ls\n", ratio,
                large.load / small.load, large.query / small.query, ratio < 12 ? L"met" : L"MISSED");
        // Exit code 0 means target met and 2 missed; 1 stands for an exception or a wrong count.
        return ratio < 12 ? 0 : 2;
    }
    catch (const CKException& e)
    {
        fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        return 1;
    }
}
