// Loads the demo skin with all its pictures, then paints a 455x286 dialog background with 20 skinned
// buttons into a memory context, and prints the load time and the time per frame against their
// targets (start-up skin load under 150 ms, a repaint within 4 ms of wall time).
#include "KDialogAppeareaceDef.h"
#include "KException.h"
#include "KFont.h"
#include "KGdiHandle.h"
#include "KImage.h"
#include "KImagePainter.h"
#include "KTransparentButton.h"
#include "KWindowServices.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>
#include <windows.h>

namespace
{
// CPU time of this thread: the machine is shared, so wall-clock time alone says little.
double Cpu()
{
    // The call requires all four times; only kernel and user are used.
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        // Joins the two 32-bit halves. The unit is 100 ns, so 150,000 units are 0.015 s.
        return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Wall-clock seconds, to be set against the CPU time from Cpu.
double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// Pictures that Load fetches by name, in addition to what the configuration loads itself.
const wchar_t* const kFixedPictures[] = {
    L"icon_exclamation", L"program_row",   L"program_row_sep",     L"program_row_sel_sep",
    L"middle_bg_sep",    L"progress_full", L"progress_empty",      L"selection_r",
    L"shadow",           L"popup_caption", L"middle_content_area", L"footer",
    L"btn_info_n",       L"btn_info_s",    L"btn_info_r",          L"middle_bg_csuite",
    L"anim_wait_1",      L"anim_wait_2",   L"anim_wait_3",         L"anim_wait_4",
    L"anim_wait_5",      L"anim_wait_6",   L"anim_wait_7",         L"anim_wait_8"};

// Owns everything one load produces, so assigning a new Skin frees the previous one.
struct Skin
{
    std::unique_ptr<CKDialogAppeareaceDef> appearance;
    std::vector<std::unique_ptr<CKImage>> fixed;
};

// Performs one complete load. The order counts: the file must be read before its document is
// passed to LoadSkin, and the picture paths are asked of the loaded configuration.
Skin Load(const std::wstring& folder)
{
    Skin skin;
    skin.appearance = std::make_unique<CKDialogAppeareaceDef>();
    skin.appearance->SetLanguage(L"en-uk");
    CKDialogSkinXmlConfig& config = skin.appearance->GetSkin();
    config.LoadFile(folder);
    config.LoadSkin(&config.GetDocument());
    CNameMap main(L"main-dialog", {});
    config.LoadForm(&main);
    for (const wchar_t* name : kFixedPictures)
    {
        auto image = std::make_unique<CKImage>();
        image->Load(config.GetFixedPicturePath(name));
        // Done here so that the conversion counts as load time and not as paint time.
        image->Premultiply();
        skin.fixed.push_back(std::move(image));
    }
    return skin;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        if (argc < 2)
        {
            std::fprintf(stderr, "usage: KSkinBench <skin folder>\n");
            return 2;
        }
        const std::wstring folder = argv[1];
        CKFont::LoadFontsFromExeResources({228});
        // The first load pays for starting GDI+ and the font cache, as start-up does.
        double loadFirst = 0, loadBest = 1e9, loadCpuFirst = 0, loadCpuBest = 1e9;
        Skin skin;
        for (int run = 0; run < 5; ++run)
        {
            const double t0 = Now(), c0 = Cpu();
            // From the second run on, the time includes freeing the previous skin, which happens
            // in this assignment once the new one is complete.
            skin = Load(folder);
            const double t = Now() - t0, c = Cpu() - c0;
            if (run == 0)
                loadFirst = t, loadCpuFirst = c;
            // The first run takes part as well, so the best is never worse than the first.
            loadBest = std::min(loadBest, t);
            loadCpuBest = std::min(loadCpuBest, c);
        }

        // A hidden dialog-sized window with 20 real buttons, painted into one memory context.
        KWindowHandle host(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 455, 286, nullptr, nullptr,
                                             nullptr, nullptr));
        // Declared after host, so the button objects are destroyed before it.
        std::vector<std::unique_ptr<CKTransparentButton>> buttons;
        HFONT font = nullptr;
        skin.appearance->GetSkin().GetFont(L"f-button", font);
        for (int i = 0; i < 20; ++i)
        {
            // Four columns and five rows: button 6 sits at x 230, y 100. The last one, 19, ends at
            // 440 by 250 and so still fits into the 455x286 window.
            const int x = 10 + (i % 4) * 110, y = 60 + (i / 4) * 40;
            HWND wnd = ::CreateWindowExW(0, L"BUTTON", L"Install", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, x,
                                         y, 100, 30, host.get(), reinterpret_cast<HMENU>(INT_PTR(100 + i)),
                                         nullptr, nullptr);
            ::SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            // Held by pointer, so the object attached to the window keeps its address when the
            // vector grows.
            auto button = std::make_unique<CKTransparentButton>();
            button->SubclassWindow(wnd);
            button->LoadDefImages(skin.appearance->GetSkin());
            buttons.push_back(std::move(button));
        }
        void* bits = nullptr;
        // The order of these three declarations matters: they are destroyed in reverse, the
        // selection first and the bitmap last, and GDI does not allow deleting a bitmap that is
        // still selected into a context.
        KBitmapHandle frame = CKWindowServices::CreateDibSection(455, 286, &bits);
        KMemDC dc(::CreateCompatibleDC(nullptr));
        KSelectObject select(dc.get(), frame.get());
        CNameMap main(L"main-dialog", {});
        const CKFormAppearance* form = skin.appearance->GetSkin().LoadForm(&main);
        const RECT client{0, 0, 455, 286};
        // The parts of a frame, so that a profile shows where the time goes: the background, the
        // buttons' pictures, their texts.
        bool background = true, pictures = true;
        // Draws one frame. The two switches are captured by reference, so changing them later
        // changes what the next call draws. The flush at the end makes GDI carry out its batched
        // calls within the measured time.
        auto paint = [&] {
            // A form without a background picture is accepted; its frames then consist of the
            // buttons alone.
            if (background && form && form->backgroundImage)
                CKImagePainter::PaintImage(dc.get(), client, *form->backgroundImage, 1, 0.25);
            for (auto& button : buttons)
            {
                // Despite its name the switch leaves out the whole button, text included.
                if (!pictures)
                    continue;
                // The origin moves to the button's corner, so each one draws from 0,0 as in its
                // own window. Button 6 covers 230,100 to 330,130 and is drawn as 0,0 to 100,30.
                // The old origin is put back afterwards.
                RECT rc = CKWindowServices::RectInParent(button->GetHwnd());
                POINT old;
                ::SetViewportOrgEx(dc.get(), rc.left, rc.top, &old);
                button->Draw(dc.get(), RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top});
                ::SetViewportOrgEx(dc.get(), old.x, old.y, nullptr);
            }
            ::GdiFlush();
        };
        paint(); // warm
        const int frames = 200;
        // Takes the best of three averages over 200 frames. Wall and CPU time are minimised
        // separately and may come from different runs.
        auto measure = [&](double& wallBest, double& cpuBest) {
            wallBest = cpuBest = 1e9;
            for (int run = 0; run < 3; ++run)
            {
                const double t0 = Now(), c0 = Cpu();
                for (int i = 0; i < frames; ++i)
                    paint();
                wallBest = std::min(wallBest, (Now() - t0) / frames);
                cpuBest = std::min(cpuBest, (Cpu() - c0) / frames);
            }
        };
        double paintBest, paintCpuBest, backWall, backCpu, buttonsWall, buttonsCpu, picWall, picCpu;
        measure(paintBest, paintCpuBest);
        // Splits the cost by switching parts off: first the background alone, then the buttons
        // alone.
        pictures = false;
        measure(backWall, backCpu);
        pictures = true;
        background = false;
        measure(buttonsWall, buttonsCpu);
        // With empty captions only the buttons' pictures are left to paint. The texts are not
        // restored, so this measurement has to come last.
        for (auto& button : buttons)
            ::SetWindowTextW(button->GetHwnd(), L"");
        measure(picWall, picCpu);
        // Judges by wall time but tells a slow program from a busy machine: with a target of 4 ms,
        // 6 ms wall and 3 ms CPU is a miss with the hint, 6 ms and 5 ms a plain miss.
        auto line = [](const char* what, double wall, double cpu, double target) {
            std::printf("%-36s wall %8.2f ms  cpu %8.2f ms   target <= %5.0f ms wall: %s\n", what,
                        wall * 1000, cpu * 1000, target * 1000,
                        wall <= target  ? "met"
                        : cpu <= target ? "MISSED (within it in CPU time: machine busy?)"
                                        : "MISSED");
        };
        line("skin load (first, with GDI+ start)", loadFirst, loadCpuFirst, 0.150);
        line("skin load (best of 5)", loadBest, loadCpuBest, 0.150);
        line("repaint 455x286 + 20 buttons", paintBest, paintCpuBest, 0.004);
        std::printf("  of which: background wall %.2f ms cpu %.2f ms; 20 buttons wall %.2f ms cpu %.2f ms "
                    "(their pictures alone wall %.2f ms cpu %.2f ms)\n",
                    backWall * 1000, backCpu * 1000, buttonsWall * 1000, buttonsCpu * 1000, picWall * 1000,
                    picCpu * 1000);
        // A missed target does not change the exit code; only wrong usage and exceptions do.
        return 0;
    }
    catch (const CKException& e)
    {
        std::fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        return 1;
    }
}
