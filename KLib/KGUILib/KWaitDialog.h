#pragma once
#include "KDialog.h"
#include "KGUIResource.h"
#include "KImageAnimationSet.h"
#include "KNameMap.h"
#include "KTransparentFrame.h"
#include <memory>
#include <string>
#include <vector>

class CKDialogSkinXmlConfig;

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
    static const UINT_PTR LimitTimerId = 0x4B58;
    // RunModal's result when the time limit ended it.
    static const INT_PTR TimedOut = 3;

    CKWaitDialog();
    ~CKWaitDialog() override;

    // Runs modally over owner (centred on it); false only when the program closed it with Close(false).
    bool ShowModal(HWND owner);
    // The modal run with the result it ended with: 1 closed by the program, IDCANCEL by the user.
    INT_PTR RunModal(HWND owner);
    // flag true ends an open dialog with 1, false with -1; before it opened: its next opening ends.
    void Close(bool flag);
    bool IsCloseRequested() const { return m_closeRequested; }
    void SetShowDelay(UINT milliseconds) { m_showDelay = milliseconds; }
    // A hidden dialog runs its modal loop without ever being shown (an unattended run).
    void SetHidden(bool hidden) { m_hidden = hidden; }
    // Ends the dialog with TimedOut once the time has passed; 0 (the default) waits for a close.
    void SetTimeLimit(UINT milliseconds) { m_timeLimit = milliseconds; }
    const CKImageAnimationSet& GetAnimation() const { return m_animation; }
    HWND GetFrameWindow() const { return m_frame.GetHwnd(); }

    // The eight shared wait pictures "anim_wait_1" to "anim_wait_8" of the skin's fixed pictures.
    static void LoadWaitPictures(const CKDialogSkinXmlConfig& skin);
    static void SetWaitPictures(std::vector<std::shared_ptr<const CKImage>> pictures);

    // Form "wait-dialog": 1 "button", 1028 "message", 1029 "animation".
    const CNameMap* GetNameMap() const override;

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
    bool m_hidden = false;
    UINT m_showDelay = 400;
    UINT m_timeLimit = 0;
    CKTransparentFrame m_frame;
    CKImageAnimationSet m_animation;
};
