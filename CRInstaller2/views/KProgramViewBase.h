#pragma once
#include "KViewBase.h"
#include <memory>
#include <string>
#include <utility>

class CKImage;
class CKProgramConfig;
class CKStaticTextCtrl;
class CKTransparentFrame;
class CProgramListView;
class CKInstallStatus;
class CStatusFollower;

// A row of a program list: the program's icon, its name and the row background; the selection
// rows and the progress rows build on it.
class CProgramViewBase : public CViewBase
{
public:
    CProgramViewBase(Context& context, int templateId, CNameMap map);
    ~CProgramViewBase() override;

    void SetList(CProgramListView* list) { m_list = list; }
    CProgramListView* GetList() const { return m_list; }
    virtual CKProgramConfig* GetCurrentConfig() const = 0;
    virtual bool IsVisibleProgram() const { return true; }
    bool IsLauncher() const;
    std::wstring GetCategory() const;
    // The check box and the look again from the data behind the row.
    virtual void SyncFromData() {}
    // The program's name in the user-interface language.
    std::wstring GetProgramName() const;

    // The normal and the installed icon of a program: its own pictures when they are local files,
    // downloaded ones for a program from the web, the skin's defaults otherwise.
    std::pair<std::wstring, std::wstring> GetProgramIcons(const CKProgramConfig& program) const;
    // A picture by path, loaded once and shared; null when it cannot be read.
    static std::shared_ptr<const CKImage> LoadIcon(const std::wstring& path);
    static void ClearIconCache();

protected:
    // The keyboard's way through the list: a control of the row that gets the focus scrolls the row
    // into sight, Up and Down on the check box move to the neighbouring row. True when handled.
    bool OnRowKeyboard(int id, int code);
    BOOL OnInitDialog() override;
    bool PaintBackground(HDC dc, const RECT& client) override;
    // The shared row picture this row draws ("row-install", "row-status" or "program_row").
    virtual std::wstring BackgroundPicture() const { return L"program_row"; }
    void ShowIcon(bool installed);
    // Follows an install status: OnStatusChanged (and with progress, OnStatusProgress) run on the
    // window's thread whenever it changes; their failures are reported like a user action's.
    void FollowStatus(CKInstallStatus& status, bool progress);
    // Before the row is taken apart: returns once no notification runs into it any more.
    void StopFollowingStatus();
    virtual void OnStatusChanged() {}
    virtual void OnStatusProgress() {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    CProgramListView* m_list = nullptr;
    CKTransparentFrame* m_icon = nullptr;
    CKStaticTextCtrl* m_name = nullptr;
    std::wstring m_iconPaths[2];

private:
    std::unique_ptr<CStatusFollower> m_follower;
};
