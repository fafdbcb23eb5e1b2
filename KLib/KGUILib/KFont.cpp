/*
 * Creates fonts from point sizes and registers fonts packed in a module's resources. CreatePt
 * turns points into pixels with HeightFromPoints, adjusts them to the context's mapping mode and
 * keeps the handle in the object. LoadFontsFromExeResources works for the whole process and must
 * run before a CreatePt that names one of its faces, as the platform picks a substitute for a face
 * it does not know.
 */
#include "KFont.h"
#include "KMethodGuard.h"
#include <cmath>
#include <mutex>

namespace
{
// Private fonts stay registered until the process ends.
std::mutex g_lock;
std::vector<KFontResource>& Registered()
{
    // Allocated and left undeleted, so that no destructor removes the fonts while the process
    // shuts down.
    static auto* fonts = new std::vector<KFontResource>();
    return *fonts;
}
} // namespace

int CKFont::HeightFromPoints(double points, int pixelsPerInch)
{
    // The minus sign asks for the character height without internal leading. 10 points at 96
    // pixels per inch are 13.83 before the floor and give -13.
    return -int(std::floor(pixelsPerInch * points / 72.0 + 0.5));
}

void CKFont::CreatePt(double points, const std::wstring& face, HDC dc, int style)
{
    KMETHOD_BEGIN(L"CKFont::CreatePt")
    int height = HeightFromPoints(points, dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96);
    if (dc && ::GetMapMode(dc) != MM_TEXT)
    {
        // Device units to the context's logical units.
        SIZE window{}, viewport{};
        ::GetWindowExtEx(dc, &window);
        ::GetViewportExtEx(dc, &viewport);
        // A window extent of 200 over a viewport extent of 100 turns -12 into -24; the absolute
        // values keep the height negative when an axis is flipped.
        if (viewport.cy != 0)
            height = int(std::lround(double(height) * std::abs(window.cy) / std::abs(viewport.cy)));
    }
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = (style & Bold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & Italic) ? TRUE : FALSE;
    lf.lfUnderline = (style & Underline) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = (style & Draft) ? DRAFT_QUALITY : m_quality;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    KFontHandle font(::CreateFontIndirectW(&lf));
    if (!font)
        throw K_WIN32_ERROR(KE_UNDEFINED).AddInfo(L"face", face);
    // Replaced after the creation has succeeded, so a failure keeps the previous font.
    m_font = std::move(font);
    KMETHOD_END
}

void CKFont::LoadFontsFromExeResources(const std::vector<int>& ids, HMODULE module)
{
    KMETHOD_BEGIN(L"CKFont::LoadFontsFromExeResources")
    if (!module)
        module = ::GetModuleHandleW(nullptr);
    for (int id : ids)
    {
        HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"FONTS");
        HGLOBAL loaded = info ? ::LoadResource(module, info) : nullptr;
        const DWORD size = info ? ::SizeofResource(module, info) : 0;
        const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
        DWORD count = 0;
        KFontResource font;
        if (bytes && size > 0)
            font.reset(::AddFontMemResourceEx(const_cast<void*>(bytes), size, nullptr, &count));
        if (!font || count == 0)
            throw K_ERROR(KE_UNDEFINED)
                .AddInfo(L"font resource #", id, false)
                .AddInfo(L"nFontSize", size, false);
        std::lock_guard<std::mutex> hold(g_lock);
        // The handle must outlive this call, since closing it removes the font. A failure at a
        // later id leaves the earlier fonts registered.
        Registered().push_back(std::move(font));
    }
    KMETHOD_END
}
