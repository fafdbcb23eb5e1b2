// Loads and writes generated configurations of about 1 MB and 10 MB and prints the times and
// their ratio; a linear reader and writer keep the ratio near 10. Exits 1 when it reaches 12.
#include "KException.h"
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KXmlNode.h"
#include <cstdio>
#include <windows.h>

namespace
{
// Seconds from an arbitrary starting point: only the difference of two calls has a meaning.
double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// A setup configuration with as many programs as it takes to reach the size.
std::wstring Generate(size_t bytes)
{
    // The text is plain ASCII, so its count of characters is also its count of bytes in UTF-8. The
    // size is tested before each program is added, so the result exceeds it by at most one program
    // and the closing tags.
    std::wstring xml = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<setupconfig version=\"2.0\">\r\n<programs>\r\n";
    for (int i = 0; xml.size() < bytes; ++i)
        xml += KFormat(L"  <program id=\"prog%d\" version=\"1.%d.%d\" type=\"msi\" size=\"%d\" sha1=\"0aff%08x\">\r\n"
                       L"    <name lang=\"en-uk\">Program %d &amp; friends</name>\r\n"
                       L"    <!-- build %d -->\r\n"
                       L"    <args>/qn INSTALLDIR=&quot;[PATH]&quot;</args>\r\n"
                       L"    <depends id=\"prog%d\"/>\r\n"
                       L"  </program>\r\n",
                       i, i % 10, i % 100, i * 13, i, i, i, i > 0 ? i - 1 : 0);
    return xml + L"</programs>\r\n</setupconfig>\r\n";
}

struct Times
{
    // Larger than any real run, so the first measurement replaces it in std::min.
    double load = 1e9, write = 1e9;
};

// Generating and saving the input is not timed. Load covers reading and parsing the file, write
// covers GetXml and saving its text. The size in the names keeps the two inputs apart.
Times Measure(const std::wstring& dir, size_t bytes)
{
    std::wstring in = dir + KFormat(L"bench_in_%u.xml", unsigned(bytes));
    std::wstring out = dir + KFormat(L"bench_out_%u.xml", unsigned(bytes));
    CKFileUtilities::WriteTextFile(in, Generate(bytes), false, KENC_UTF8);
    Times best;
    for (int run = 0; run < 3; ++run) // best of three: the machine is shared
    {
        // A new tree for each run, destroyed after t2 and so outside both timed spans.
        XmlNode root;
        double t0 = Now();
        XmlNode::LoadFile(root, in);
        double t1 = Now();
        CKFileUtilities::WriteTextFile(out, root.GetXml(), false, KENC_UTF8);
        double t2 = Now();
        best.load = std::min(best.load, t1 - t0);
        best.write = std::min(best.write, t2 - t1);
    }
    CKFileUtilities::DeleteFileW(in);
    CKFileUtilities::DeleteFileW(out);
    return best;
}
} // namespace

int main()
{
    try
    {
        std::wstring dir = CKFileUtilities::GetTempDirectory();
        Times small = Measure(dir, 1u << 20);
        Times large = Measure(dir, 10u << 20);
        // For example, 0.05 s and 0.5 s give 10 and pass, while quadratic work would come near
        // 100.
        double loadRatio = large.load / small.load, writeRatio = large.write / small.write;
        printf("load   1 MB: %8.3f s   10 MB: %8.3f s   ratio %5.2f\n", small.load, large.load, loadRatio);
        printf("write  1 MB: %8.3f s   10 MB: %8.3f s   ratio %5.2f\n", small.write, large.write, writeRatio);
        bool ok = loadRatio < 12 && writeRatio < 12;
        printf("%s\n", ok ? "OK: both ratios below 12" : "FAIL: a ratio reached 12");
        return ok ? 0 : 1;
    }
    catch (CKException& e)
    {
        printf("%ls\n", e.GetFullDescription().c_str());
        // Distinct from 1, which stands for a ratio that is too high.
        return 2;
    }
}
