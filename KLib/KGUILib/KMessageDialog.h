#pragma once
#include "KDialog.h"
#include "KGUIResource.h"
#include "KNameMap.h"
#include "KTransparentFrame.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CKDialogSkinXmlConfig;

// The skinned message box: a title, an optional picture, a text that wraps and makes the dialog
// taller when it needs room, up to three buttons chosen by a message-box button type, help on F1.
class CKMessageDialog : public CKDialog<CKMessageDialog>
{
public:
    enum
    {
        IDD = IDD_KMESSAGEBOX
    };

    // The standard parameter block is 217, 1023, 1022, 1026, 1025, 1024.
    CKMessageDialog(int templateId = IDD_KMESSAGEBOX, int textId = IDC_KMSG_TEXT,
                    int pictureId = IDC_KMSG_PICTURE, int buttonA = IDC_KMSG_BUTTON_A,
                    int buttonB = IDC_KMSG_BUTTON_B, int buttonC = IDC_KMSG_BUTTON_C);

    void SetTitle(const std::wstring& text);
    void SetText(const std::wstring& text);
    void SetButtons(unsigned type);
    void SetIcon(unsigned type);
    void SetHelpParams(int contextId, const std::wstring& helpFile);
    void ShowHelp();

    const std::wstring& GetTitle() const { return m_title; }
    const std::wstring& GetText() const { return m_text; }
    int GetButtonResult(int index) const { return m_results[index]; }
    const CKImage* GetPicture() const { return m_picture.get(); }
    int GetHelpContextId() const { return m_helpContextId; }
    const std::wstring& GetHelpFile() const { return m_helpFile; }

    // The process-wide button texts by result code; the language switch fetches them again.
    static void SetButtonText(int result, const std::wstring& text);
    static std::wstring GetButtonText(int result);
    // Fetches "ids-ok", "ids-cancel", "ids-yes" and "ids-no" for the codes 1, 2, 6 and 7.
    static void LoadButtonTexts(const std::function<std::wstring(const std::wstring&)>& getString);
    // The shared warning picture ("icon_exclamation"), read at start-up.
    static void SetWarningPicture(std::shared_ptr<const CKImage> picture);
    static std::shared_ptr<const CKImage> GetWarningPicture();
    // Reads the warning picture from the skin's fixed pictures; a missing file leaves none.
    static void LoadWarningPicture(const CKDialogSkinXmlConfig& skin);

    // Form "messagebox" without control names.
    const CNameMap* GetNameMap() const override;

protected:
    BOOL OnInitDialog() override;
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    void OnClickedButton(int id);
    // The text as it was fitted, grown and shown.
    void LayOutText();
    HWND GetTextWindow() const { return m_textWnd; }

    std::wstring m_title;
    std::wstring m_text;

private:
    void ShowPicture();
    int MeasureSingleLine(HDC dc, const std::wstring& text) const;

    int m_textId;
    int m_pictureId;
    int m_buttonIds[3];
    HWND m_buttons[3] = {};
    int m_results[3] = {};
    HWND m_textWnd = nullptr;
    HWND m_pictureWnd = nullptr;
    std::shared_ptr<const CKImage> m_picture;
    CKTransparentFrame m_pictureFrame;
    std::wstring m_helpFile;
    int m_helpContextId = 0;
};

// Where KMessageBox finds what the program knows: the skin's texts, the help file and the mode.
namespace KMessageBoxSettings
{
// A skin text by string id; nothing when the skin has none.
void SetStringSource(std::function<std::optional<std::wstring>(const std::wstring&)> source);
std::wstring GetSkinString(const std::wstring& id);
void SetHelp(bool uninstallMode, const std::wstring& helpFile);
} // namespace KMessageBoxSettings

// Shows a skinned message box modally; the result code of the button that closed it.
int KMessageBox(const std::wstring& text, HWND parent, const std::wstring& caption, unsigned buttons,
                unsigned icon);
