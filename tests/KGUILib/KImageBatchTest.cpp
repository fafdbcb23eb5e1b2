/*
 * Checks that CKImage turns different file formats into the same 32-bit pixels, and that
 * CKImageBatch returns many pictures by the index Add gave them. The tests write their own files
 * into a temporary directory, then go through Add, Run or Start, and Take. Sizes and colours
 * derive from the index, so a picture delivered in the wrong place is noticed.
 */
#include "KGdiPlus.h"
#include "KGuiTestUtil.h"
#include "KImage.h"
#include "KFormat.h"
#include "KImageBatch.h"
#include "KTestSupport.h"
#include <gdiplus.h>
#include <gtest/gtest.h>

namespace
{
uint32_t ColorOf(size_t i)
{
    // Index 5 gives 0xFF050A0F. Up to index 85 no channel overflows into the next, so the colours
    // stay distinct.
    return 0xFF000000u | uint32_t(i * 0x010203u);
}

// Writes a picture in another of the encoders' formats (24-bit PNG without alpha, or BMP).
void WriteOpaque(const std::wstring& path, const CLSID& encoder, uint32_t rgb)
{
    CKGdiPlus::EnsureStarted();
    Gdiplus::Bitmap bitmap(3, 2, PixelFormat24bppRGB);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(0xFF000000u | rgb));
    ASSERT_EQ(bitmap.Save(path.c_str(), &encoder, nullptr), Gdiplus::Ok);
}
} // namespace

TEST(KImage, EveryFormatReadsAsThirtyTwoBitPixels)
{
    ktest::TempDir dir;
    const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    const CLSID bmp = {0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
    WriteOpaque(dir / L"rgb.png", png, 0x336699);
    WriteOpaque(dir / L"rgb.bmp", bmp, 0x336699);
    ktest::WritePng(dir / L"argb.png", 3, 2, [](int x, int) { return x == 0 ? 0x80336699u : 0xFF336699u; });
    const struct
    {
        const wchar_t* file;
        // The 24-bit files hold no alpha, so loading has to supply 0xFF. The third file keeps its
        // 0x80 and its colour unchanged, which shows that Load does not premultiply.
        uint32_t first;
    } cases[] = {{L"rgb.png", 0xFF336699u}, {L"rgb.bmp", 0xFF336699u}, {L"argb.png", 0x80336699u}};
    for (const auto& c : cases)
    {
        CKImage image;
        image.Load(dir / c.file);
        EXPECT_EQ(image.GetWidth(), 3) << c.file;
        EXPECT_EQ(image.GetHeight(), 2) << c.file;
        EXPECT_EQ(image.GetPixel(0, 0), c.first) << c.file;
        EXPECT_EQ(image.GetPixel(2, 1), 0xFF336699u) << c.file;
        EXPECT_EQ(image.GetPath(), dir / c.file);
    }
}

// The same whether the caller helps (Run) or goes on while others decode (Start, then Take).
TEST(KImageBatch, EachPictureComesBackInItsPlaceAndEachErrorWithItsOwnPath)
{
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background ? "started" : "run");
        ktest::TempDir dir;
        CKImageBatch batch;
        // One file holds bytes that are no picture, the other is never written. Neither may
        // disturb the remaining 38.
        const size_t count = 40, broken = 17, absent = 31;
        for (size_t i = 0; i < count; ++i)
        {
            const std::wstring path = dir / (L"p" + std::to_wstring(i) + L".png");
            if (i == broken)
                ktest::WriteBytes(path, "not a picture");
            else if (i != absent)
                ktest::WritePng(path, 2 + int(i % 3), 2,
                                [&](int x, int) { return x == 0 ? 0x80FFFFFFu : ColorOf(i); });
            // The returned index is the key for Take later; even indexes ask for premultiplied
            // pixels.
            EXPECT_EQ(batch.Add(path, i % 2 == 0), i);
        }
        if (background)
            batch.Start();
        else
            batch.Run();
        for (size_t i = 0; i < count; ++i)
        {
            if (i == broken || i == absent)
            {
                // A failure is kept until its own index is taken, and only then thrown.
                CKException e = ktest::Raised([&] { batch.Take(i); });
                EXPECT_EQ(ktest::Info(e, L"path"), dir / (L"p" + std::to_wstring(i) + L".png"));
                continue;
            }
            std::unique_ptr<CKImage> image = batch.Take(i);
            ASSERT_TRUE(image) << i;
            EXPECT_EQ(image->GetWidth(), 2 + int(i % 3)) << i;
            // An opaque pixel is the same with or without premultiplying, so this holds for even
            // and odd indexes alike.
            EXPECT_EQ(image->GetPixel(1, 1), ColorOf(i)) << i;
            // Premultiplied only where asked.
            EXPECT_EQ(image->GetPixel(0, 0), i % 2 == 0 ? 0x80808080u : 0x80FFFFFFu) << i;
            // Take hands over ownership, so a second call yields null rather than an error.
            EXPECT_FALSE(batch.Take(i)) << "taken once";
        }
    }
}

// A batch left before anyone took its pictures ends its threads with it: nothing runs on, and no
// picture file is still open.
TEST(KImageBatch, AStartedBatchCanBeLeftUntaken)
{
    ktest::TempDir dir;
    std::vector<std::wstring> paths;
    {
        // The inner block makes the batch's destructor run before the files are deleted below.
        CKImageBatch batch;
        for (int i = 0; i < 12; ++i)
        {
            paths.push_back(dir / (L"p" + std::to_wstring(i) + L".png"));
            ktest::WritePng(paths.back(), 3, 3, [](int, int) { return 0xFF102030u; });
            batch.Add(paths.back(), true);
        }
        batch.Start();
    }
    // Deleting fails while a handle without delete sharing is open, so a decoder still reading
    // would show up here.
    for (const std::wstring& path : paths)
        EXPECT_TRUE(::DeleteFileW(path.c_str())) << KWideToUtf8(path);
}
