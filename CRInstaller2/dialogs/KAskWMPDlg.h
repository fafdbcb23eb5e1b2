#pragma once
#include "KViewBase.h"
#include <functional>
#include <string>

// Asks the user to get a newer media player; offers help when the wizard has a help file.
class CAskWMPDlg : public CViewBase
{
public:
    explicit CAskWMPDlg(Context& context);
    void ShowHelp();
    // Caption button 3 (help) shows the help; true when handled.
    bool CC_OnCaptionButton(int button);
    int GetHelpShown() const { return m_helpShown; }

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    std::wstring HelpFile() const;

    int m_helpShown = 0;
};

// True when the media player is version 11 or later, or the user declined the prompt; false when
// the user accepted it and the player's page was opened. openPage opens an address (the shell's
// "open" verb when empty).
bool AskForMediaPlayer(CViewBase::Context& context, HWND parent,
                       const std::function<void(const std::wstring&)>& openPage = {});
// The address the prompt opens.
extern const wchar_t* const MediaPlayerPage;
