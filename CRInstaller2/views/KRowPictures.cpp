/*
 * Loads the row pictures from the skin's files, composes the row backgrounds from them and keeps
 * them in one map by name. Composing comes before mirroring, because separator positions count
 * from the left of an unmirrored row. After that, a change of direction flips the stored pixels in
 * place, so pointers from Picture stay good until Reset.
 */
#include "KRowPictures.h"
#include "KDialogSkinXmlConfig.h"
#include "KFileUtilities.h"
#include "KMethodGuard.h"
#include "KWindowServices.h"
#include <algorithm>

void CRowPictures::Reset()
{
    m_pictures.clear();
    m_prepared = false;
    m_rtl = false;
    m_mirrorCount = 0;
}

void CRowPictures::Prepare(const CKDialogSkinXmlConfig& skin)
{
    KMETHOD_BEGIN(L"CRowPictures::Prepare")
    if (m_prepared)
        return;
    // Set before loading, so a picture whose file is missing is not looked for again until Reset.
    m_prepared = true;
    for (const wchar_t* name :
         {L"program_row", L"program_row_sep", L"program_row_sel_sep", L"middle_bg_sep", L"middle_bg_csuite"})
    {
        const std::wstring path = skin.GetFixedPicturePath(name);
        if (!CKFileUtilities::FileExists(path))
            continue;
        auto image = std::make_unique<CKImage>();
        image->Load(path);
        image->Premultiply();
        m_pictures[name] = std::move(image);
    }
    Compose(L"row-install", {345, 450, 567});
    Compose(L"row-status", {345});
    // Pictures loaded while a right-to-left language is active start mirrored.
    if (m_rtl)
        for (auto& entry : m_pictures)
            Mirror(*entry.second);
    KMETHOD_END
}

void CRowPictures::Compose(const std::wstring& name, std::initializer_list<int> separators)
{
    KMETHOD_BEGIN(L"CRowPictures::Compose")
    const CKImage* row = Picture(L"program_row");
    if (!row)
        return;
    auto image = std::make_unique<CKImage>();
    image->CopyFrom(*row);
    const CKImage* separator = Picture(L"program_row_sep");
    if (separator)
    {
        KMemDC dc(::CreateCompatibleDC(nullptr));
        HGDIOBJ old = ::SelectObject(dc.get(), image->GetHBITMAP());
        for (int x : separators)
        {
            // A separator that would start past the row's right edge is left out: a row 500 wide
            // gets 345 and 450 but not 567.
            if (x >= image->GetWidth())
                continue;
            const RECT dest{x, 0, x + separator->GetWidth(), image->GetHeight()};
            const RECT src{0, 0, separator->GetWidth(), separator->GetHeight()};
            separator->Draw(dc.get(), dest, src);
        }
        ::GdiFlush();
        ::SelectObject(dc.get(), old);
    }
    m_pictures[name] = std::move(image);
    KMETHOD_END
}

const CKImage* CRowPictures::Picture(const std::wstring& name) const
{
    auto it = m_pictures.find(name);
    return it == m_pictures.end() ? nullptr : it->second.get();
}

void CRowPictures::SetRightToLeft(bool rightToLeft)
{
    KMETHOD_BEGIN(L"CRowPictures::SetRightToLeft")
    if (rightToLeft == m_rtl)
        return;
    // Kept even while nothing is loaded; Prepare reads it to mirror what it loads.
    m_rtl = rightToLeft;
    for (auto& entry : m_pictures)
        Mirror(*entry.second);
    ++m_mirrorCount;
    KMETHOD_END
}

void CRowPictures::Mirror(CKImage& image)
{
    uint8_t* bits = image.GetBits();
    if (!bits)
        return;
    ::GdiFlush();
    const int width = image.GetWidth();
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        // Reverses whole 32-bit pixels and only the visible width: in a row 600 wide, column 345
        // moves to 254. Mirroring twice restores the picture.
        uint32_t* line = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(image.GetPitch()));
        std::reverse(line, line + width);
    }
}
