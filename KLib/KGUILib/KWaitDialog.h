#pragma once
#include "KDialog.h"
#include "KGUIResource.h"
#include <string>

// A dialog with an endless animation, a message and one button, shown while the program waits for
// a background job. It becomes visible only after a short delay, so that a job that ends at once
// never flashes it; a close that arrives before it opened ends its next opening at once.
class CKWaitDialog : public CKDialog<CKWaitDialog>
{
public:
    enum
    {
        IDD = IDD_KWAITDIALOG
    };
    static const UINT_PTR ShowTimerId = 0x4B57;

    CKWaitDialog();
    ~CKWaitDialog() override;

    // Runs modally over owner (centred on it); false only when the program closed it with Close(false).
    bool ShowModal(HWND owner);
    // flag true ends an open dialog with 1, false with -1; before it opened: its next opening ends.
    void Close(bool flag);
    bool IsCloseRequested() const { return m_closeRequested; }
    void SetShowDelay(UINT milliseconds) { m_showDelay = milliseconds; }
    // How often the animation moved on to another picture since the dialog opened.
    int GetFrameChanges() const { return m_frameChanges; }

    std::wstring m_title;
    std::wstring m_message;
    std::wstring m_buttonText;

protected:
    BOOL OnInitDialog() override;
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnDestroy();

private:
    void StartAnimation();
    void StopAnimation();
    void CentreOn(HWND window, HWND over);

    HWND m_owner = nullptr;
    bool m_closeRequested = false;
    bool m_mayShow = false;
    UINT m_showDelay = 400;
    int m_frameChanges = 0;
};
