/*
 * Looks up a form's colours and brushes by key, first in the form's own set and then, when asked,
 * in the linked general set. LinkTo stores plain pointers, so the general record must outlive the
 * form's record and stay at its address.
 */
#include "KFormAppearance.h"
#include "KMethodGuard.h"

// A miss leaves color as the caller set it, so the result must be tested first.
bool CKColorSet::Find(int key, COLORREF& color, bool withFallback) const
{
    auto it = m_values.find(key);
    if (it != m_values.end())
    {
        color = it->second;
        return true;
    }
    return withFallback && m_fallback && m_fallback->Find(key, color, true);
}

void CKBrushSet::Set(int key, COLORREF color)
{
    KMETHOD_BEGIN(L"CKBrushSet::Set")
    KBrushHandle brush(::CreateSolidBrush(color));
    if (!brush)
        throw K_WIN32_ERROR(KE_UNDEFINED);
    m_brushes[key] = std::move(brush);
    KMETHOD_END
}

HBRUSH CKBrushSet::Find(int key, bool withFallback) const
{
    auto it = m_brushes.find(key);
    if (it != m_brushes.end())
        return it->second.get();
    return withFallback && m_fallback ? m_fallback->Find(key, true) : nullptr;
}

// A record must not be linked to itself: a miss with fallback would then recurse without end.
void CKFormAppearance::LinkTo(const CKFormAppearance& general)
{
    classColors.SetFallback(&general.classColors);
    classBrushes.SetFallback(&general.classBrushes);
    classStateColors.SetFallback(&general.classStateColors);
    controlColors.SetFallback(&general.controlColors);
    controlStateColors.SetFallback(&general.controlStateColors);
    controlSelColors.SetFallback(&general.controlSelColors);
    controlSelTextColors.SetFallback(&general.controlSelTextColors);
}
