#include "KGuiTestUtil.h"
#include "KImage.h"
#include "KImageAnimationSet.h"
#include "KImagePainter.h"
#include "KTestSupport.h"
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

namespace
{
// An opaque 8x8 picture in nine regions (slices of 2, 4 and 2 pixels each way); a region's colour
// tells which part of the picture landed on a pixel.
uint32_t RegionColor(int rx, int ry)
{
    return uint32_t(((rx * 100 + 10) << 16) | ((ry * 100 + 10) << 8) | 50);
}
int Region(int v)
{
    return v < 2 ? 0 : v < 6 ? 1 : 2;
}
void MakeRegions(CKImage& image)
{
    image.Create(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const uint32_t v = 0xFF000000u | RegionColor(Region(x), Region(y));
            std::memcpy(image.GetBits() + y * image.GetPitch() + x * 4, &v, 4);
        }
    image.SetPremultiplied(false);
}
const uint32_t kBack = 0x000000;
} // namespace

TEST(KImagePainter, ModesPlaceSlicesAtTheirBorders)
{
    CKImage image;
    MakeRegions(image);
    const RECT rc{5, 5, 35, 25}; // 30 x 20
    struct Probe
    {
        int x, y;
        int rx, ry; // expected region, or -1 for the untouched background
    };
    struct Case
    {
        int mode;
        std::vector<Probe> probes;
    } cases[] = {
        {0, {{5, 5, 0, 0}, {12, 12, 2, 2}, {13, 5, -1, 0}, {5, 13, -1, 0}}},
        {1, {{5, 5, 0, 0}, {34, 24, 2, 2}, {20, 15, 1, 1}, {4, 5, -1, 0}, {35, 24, -1, 0}}},
        // Three horizontal slices, vertically centred at the picture's height (rows 11 to 18).
        {2,
         {{5, 11, 0, 0},
          {6, 12, 0, 0},
          {7, 11, 1, 0},
          {32, 13, 1, 1},
          {33, 18, 2, 2},
          {34, 17, 2, 2},
          {20, 10, -1, 0},
          {20, 19, -1, 0}}},
        // Three vertical slices, horizontally centred at the picture's width (columns 16 to 23).
        {3,
         {{16, 5, 0, 0},
          {17, 6, 0, 0},
          {16, 7, 0, 1},
          {23, 22, 2, 1},
          {23, 23, 2, 2},
          {15, 10, -1, 0},
          {24, 10, -1, 0}}},
        // Nine slices without the centre.
        {4,
         {{5, 5, 0, 0},
          {6, 6, 0, 0},
          {7, 5, 1, 0},
          {32, 6, 1, 0},
          {33, 5, 2, 0},
          {5, 7, 0, 1},
          {34, 23, 2, 2},
          {33, 22, 2, 1},
          {20, 15, -1, 0},
          {7, 7, -1, 0}}},
        {5, {{5, 5, 0, 0}, {20, 15, 1, 1}, {7, 7, 1, 1}, {32, 22, 1, 1}, {33, 23, 2, 2}}},
        // Unscaled and centred: left 16, top 11.
        {6, {{16, 11, 0, 0}, {15, 11, -1, 0}, {23, 18, 2, 2}, {24, 18, -1, 0}, {19, 14, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        ktest::PixelCanvas canvas(40, 30, kBack);
        CKImagePainter::PaintImage(canvas.dc(), rc, image, c.mode, 0.25);
        for (const Probe& p : c.probes)
        {
            const uint32_t expected = p.rx < 0 ? kBack : RegionColor(p.rx, p.ry);
            EXPECT_EQ(canvas.rgb(p.x, p.y), expected) << "mode " << c.mode << " at " << p.x << "," << p.y;
        }
    }
}

TEST(KImagePainter, ScreenPointsMapBackToThePixelDrawnThere)
{
    const RECT rc{5, 5, 35, 25};
    CKImage image;
    MakeRegions(image);
    struct Case
    {
        int mode;
        POINT at;
        bool drawn;
        POINT pixel;
    } cases[] = {
        {0, {6, 7}, true, {1, 2}},   {0, {20, 20}, false, {}}, {6, {16, 11}, true, {0, 0}},
        {4, {34, 24}, true, {7, 7}}, {4, {20, 15}, false, {}}, {5, {20, 15}, true, {4, 4}},
        {2, {33, 12}, true, {6, 1}}, {2, {20, 5}, false, {}},  {1, {34, 24}, true, {7, 7}},
    };
    for (const Case& c : cases)
    {
        POINT pixel{-1, -1};
        EXPECT_EQ(CKImagePainter::CoordScreenToImage(rc, image, c.at, pixel, c.mode, 0.25), c.drawn)
            << c.mode;
        if (c.drawn)
        {
            EXPECT_EQ(pixel.x, c.pixel.x) << "mode " << c.mode;
            EXPECT_EQ(pixel.y, c.pixel.y) << "mode " << c.mode;
        }
    }
}

TEST(KImage, PremultipliedPicturesBlendOverTheBackground)
{
    CKImage image;
    image.Create(2, 1);
    // Half-transparent white (premultiplied 0x80808080) and a fully transparent pixel.
    const uint32_t pixels[2] = {0x80808080u, 0u};
    std::memcpy(image.GetBits(), pixels, sizeof(pixels));
    image.SetPremultiplied(true);
    ktest::PixelCanvas canvas(2, 1, 0xFF0000FF); // blue
    image.Draw(canvas.dc(), 0, 0);
    const uint32_t mixed = canvas.rgb(0, 0);
    EXPECT_NEAR(int(mixed >> 16), 0x80, 1);
    EXPECT_NEAR(int((mixed >> 8) & 0xFF), 0x80, 1);
    EXPECT_NEAR(int(mixed & 0xFF), 0xFF, 1);
    EXPECT_EQ(canvas.rgb(1, 0), 0x0000FFu); // untouched
}

TEST(KImageAnimationSet, StepsThroughFramesAndCrossFades)
{
    CKImageAnimationSet set;
    auto& frames = set.CreateAnim(L"wait");
    for (uint8_t v : {0x00, 0xFF, 0x40})
    {
        auto frame = std::make_shared<CKImage>();
        frame->Create(1, 1);
        const uint32_t pixel = 0xFF000000u | v;
        std::memcpy(frame->GetBits(), &pixel, 4);
        frame->SetPremultiplied(false);
        frames.push_back(frame);
    }
    set.SetDurations({100});
    set.SetTimerStep(50);
    set.SetLoopLimit(2);
    set.Start();
    EXPECT_EQ(set.GetImage(L"wait")->GetPixel(0, 0) & 0xFF, 0x00u);
    set.Step(); // halfway to the second frame
    EXPECT_EQ(set.GetFrame(), 0);
    EXPECT_NEAR(int(set.GetImage(L"wait")->GetPixel(0, 0) & 0xFF), 0x7F, 1);
    set.Step();
    EXPECT_EQ(set.GetFrame(), 1);
    EXPECT_EQ(set.GetImage(L"wait")->GetPixel(0, 0) & 0xFF, 0xFFu);
    for (int i = 0; i < 4; ++i)
        set.Step(); // the first loop ends: back to frame 0 with the surplus carried
    EXPECT_EQ(set.GetFrame(), 0);
    EXPECT_EQ(set.GetLoops(), 1);
    EXPECT_TRUE(set.IsRunning());
    for (int i = 0; i < 6; ++i)
        set.Step();
    EXPECT_EQ(set.GetLoops(), 2);
    EXPECT_FALSE(set.IsRunning()); // the loop limit stops it
    EXPECT_EQ(set.GetImage(L"other"), nullptr);
}

// A picture larger than any the program shows is refused by every decoding path before its pixels
// take memory: 20000 x 20000 would be 1.6 GB.
TEST(KImage, AHugePictureIsRefusedWithoutTakingItsMemory)
{
    PROCESS_MEMORY_COUNTERS before{};
    before.cb = sizeof(before);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
    CKImage image;
    EXPECT_THROW(image.Load(KTEST_FIXTURE("fixtures/huge.png")), CKException);
    EXPECT_EQ(image.GetWidth(), 0);
    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof(after);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
    EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + 200u * 1024 * 1024);
}
