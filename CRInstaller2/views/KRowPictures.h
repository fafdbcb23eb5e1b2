#pragma once
#include "KImage.h"
#include <map>
#include <memory>
#include <string>

class CKDialogSkinXmlConfig;

// The pictures every program row shares: the row, its separators, the header's background and the
// two row backgrounds composed from them. Prepared once; a change of writing direction mirrors them
// all in place, and the next change mirrors them back. One set per views' context.
class CRowPictures
{
public:
    // Loads and composes the pictures on first use; later calls do nothing.
    void Prepare(const CKDialogSkinXmlConfig& skin);
    bool IsPrepared() const { return m_prepared; }
    // "program_row", "program_row_sep", "program_row_sel_sep", "middle_bg_sep", "middle_bg_csuite",
    // and the composed "row-install" (separators at 345, 450, 567) and "row-status" (at 345).
    const CKImage* Picture(const std::wstring& name) const;
    // Mirrors every picture when the direction differs from the current one.
    void SetRightToLeft(bool rightToLeft);
    bool IsRightToLeft() const { return m_rtl; }
    // How many times the pictures were mirrored (for the language switch's checks).
    int GetMirrorCount() const { return m_mirrorCount; }
    void Reset();

    static void Mirror(CKImage& image);

private:
    void Compose(const std::wstring& name, std::initializer_list<int> separators);

    std::map<std::wstring, std::unique_ptr<CKImage>> m_pictures;
    bool m_prepared = false;
    bool m_rtl = false;
    int m_mirrorCount = 0;
};
