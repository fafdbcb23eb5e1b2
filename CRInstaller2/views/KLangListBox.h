#pragma once
#include "KListBox.h"
#include "KViewBase.h"

// The language view's list: items sized from the list's font, a double click acting as Next.
class CLangListBox : public CKListBox
{
public:
    // The item height and insets from the font; the first call measures, later ones repeat it.
    int Measure(HFONT font);
    int GetItemHeight() const { return m_itemHeight; }
    bool OnReflectedMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The context of the view the list belongs to: a double click goes to its main window.
    void SetContext(const CViewBase::Context& context) { m_context = &context; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    int m_itemHeight = 0;
    const CViewBase::Context* m_context = nullptr;
};
