#include "KProgramViewBase.h"
#include "KDialogSkinXmlConfig.h"
#include "KFileUtilities.h"
#include "KHttpFileDownload.h"
#include "KImage.h"
#include "KImagePainter.h"
#include "KLanguageCodes.h"
#include "KLog.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KProgramListView.h"
#include "KRowCheckBox.h"
#include "KLinkTextCtrl.h"
#include "KRowPictures.h"
#include "KStaticTextCtrl.h"
#include "KStatusFollower.h"
#include "KTransparentFrame.h"
#include "KWindowServices.h"
#include "KProgramViewIds.h"
#include <map>

namespace
{
std::map<std::wstring, std::shared_ptr<const CKImage>>& IconCache()
{
    static std::map<std::wstring, std::shared_ptr<const CKImage>> cache;
    return cache;
}

std::wstring IconPath(const CKDialogSkinXmlConfig* skin, const CKProgramConfig& program, const wchar_t* id,
                      const wchar_t* fallback)
{
    const std::wstring defaultPath = skin ? skin->ResolveSkinPath(fallback) : std::wstring(fallback);
    std::wstring path;
    const bool local = program.GetResourceImagePath(id, path);
    if (local && !path.empty() && CKFileUtilities::FileExists(path))
        return path;
    if (program.GetProgramOrigin() == Web && !path.empty())
    {
        const std::wstring fetched = DownloadToTempFile(path, program, defaultPath);
        if (fetched == defaultPath)
            return defaultPath;
        // What a server sent is shown only when it is a picture of a sane size.
        try
        {
            CKImage probe;
            probe.Load(fetched);
            return fetched;
        }
        catch (const CKException& e)
        {
            Log(KLOG_WARNING, L"The icon %s is not shown: %s", path.c_str(), e.GetFullDescription().c_str());
        }
    }
    return defaultPath;
}
} // namespace

CProgramViewBase::CProgramViewBase(Context& context, int templateId, CNameMap map)
    : CViewBase(context, templateId, std::move(map))
{
}

CProgramViewBase::~CProgramViewBase() = default;

// The old follower is destroyed before the new one is made, so the row never follows two records
// at once. The window handle is read through a lambda when it is needed, because a row may call
// this in its constructor, before it has a window.
void CProgramViewBase::FollowStatus(CKInstallStatus& status, bool progress)
{
    KMETHOD_BEGIN(L"CProgramViewBase::FollowStatus")
    m_follower.reset();
    m_follower = std::make_unique<CStatusFollower>(
        status, [this] { return m_hWnd; }, progress);
    KMETHOD_END
}

void CProgramViewBase::StopFollowingStatus()
{
    m_follower.reset();
}

// Takes just the two status messages and leaves the others to further handling. The state is not
// in the message; the handlers read the current one from the status record.
bool CProgramViewBase::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    if (message != WM_KSTATUS_CHANGED && message != WM_KSTATUS_PROGRESS)
        return false;
    Act(L"CProgramViewBase::OnStatusMessage", [&] {
        if (message == WM_KSTATUS_CHANGED)
            OnStatusChanged();
        else
            OnStatusProgress();
    });
    result = 0;
    return true;
}

bool CProgramViewBase::IsLauncher() const
{
    const CKProgramConfig* config = GetCurrentConfig();
    return config && _wcsicmp(config->GetProgramID().c_str(), L"cr-launcher") == 0;
}

std::wstring CProgramViewBase::GetCategory() const
{
    const CKProgramConfig* config = GetCurrentConfig();
    return config ? config->GetCategory() : std::wstring();
}

// Falls back to the configuration's plain name when there is no text for "name", and to an empty
// string without a configuration.
std::wstring CProgramViewBase::GetProgramName() const
{
    KMETHOD_BEGIN(L"CProgramViewBase::GetProgramName")
    const CKProgramConfig* config = GetCurrentConfig();
    if (!config)
        return std::wstring();
    std::wstring name = config->GetResourceText(L"name", GetCurrentLanguageCode(), true);
    return name.empty() ? config->GetName() : name;
    KMETHOD_END
}

std::pair<std::wstring, std::wstring> CProgramViewBase::GetProgramIcons(const CKProgramConfig& program) const
{
    KMETHOD_BEGIN(L"CProgramViewBase::GetProgramIcons")
    return {IconPath(GetSkin(), program, L"icon", L"Resources\\icon_default_normal.png"),
            IconPath(GetSkin(), program, L"icon_installed", L"Resources\\icon_default_installed.png")};
    KMETHOD_END
}

// A failure is cached too: a path that is missing or cannot be read stays null until
// ClearIconCache, even if the file appears later.
std::shared_ptr<const CKImage> CProgramViewBase::LoadIcon(const std::wstring& path)
{
    KMETHOD_BEGIN(L"CProgramViewBase::LoadIcon")
    auto& cache = IconCache();
    auto it = cache.find(path);
    if (it != cache.end())
        return it->second;
    std::shared_ptr<CKImage> image;
    if (!path.empty() && CKFileUtilities::FileExists(path))
    {
        image = std::make_shared<CKImage>();
        try
        {
            image->Load(path);
            // Alpha blending in Windows expects colors already multiplied by their alpha.
            image->Premultiply();
        }
        catch (const CKException&)
        {
            image.reset();
        }
    }
    cache[path] = image;
    return image;
    KMETHOD_END
}

// Pictures still held through a shared pointer live on; only the cache lets go of them.
void CProgramViewBase::ClearIconCache()
{
    IconCache().clear();
}

BOOL CProgramViewBase::OnInitDialog()
{
    KMETHOD_BEGIN(L"CProgramViewBase::OnInitDialog")
    m_icon = Subclass<CKTransparentFrame>(IDC_ROW_ICON);
    m_icon->SetMode(6, 0.25);
    m_name = Subclass<CPVStaticTextCtrl>(IDC_ROW_NAME);
    CViewBase::OnInitDialog();
    if (const CKDialogSkinXmlConfig* skin = GetSkin())
        GetContext().rowPictures.Prepare(*skin);
    return TRUE;
    KMETHOD_END
}

// Does nothing before the dialog is initialized. If the picture cannot be loaded the frame is
// emptied, so the icon of the earlier state does not remain.
void CProgramViewBase::ShowIcon(bool installed)
{
    KMETHOD_BEGIN(L"CProgramViewBase::ShowIcon")
    if (!m_icon)
        return;
    auto image = LoadIcon(m_iconPaths[installed ? 1 : 0]);
    if (image)
        m_icon->LoadImage(image);
    else
        m_icon->ClearImage();
    ::InvalidateRect(m_icon->GetHwnd(), nullptr, TRUE);
    KMETHOD_END
}

bool CProgramViewBase::PaintBackground(HDC dc, const RECT& client)
{
    KMETHOD_BEGIN(L"CProgramViewBase::PaintBackground")
    const CRowPictures& pictures = GetContext().rowPictures;
    const CKImage* picture = pictures.Picture(BackgroundPicture());
    if (!picture)
        picture = pictures.Picture(L"program_row");
    if (!picture)
        return CViewBase::PaintBackground(dc, client);
    // Behind the picture's transparent parts the list shows through.
    CKWindowServices::PaintParentBackground(m_hWnd, dc);
    CKImagePainter::PaintImage(dc, client, *picture, 1, 0.25);
    return true;
    KMETHOD_END
}

// Handles focus and arrow notifications of the row's controls; other codes return false so that
// the derived row can treat them. A row that belongs to no list ignores the movement but still
// reports the notification as handled.
bool CProgramViewBase::OnRowKeyboard(int id, int code)
{
    const bool focused = (id == IDC_ROW_CHECK && code == BN_SETFOCUS) ||
                         (id == IDC_PROGRAM_LANG_COMBO && code == CBN_SETFOCUS) ||
                         (id == IDC_PROGRAM_CUSTOM && code == CLinkTextCtrl::LinkFocused);
    const bool arrow =
        id == IDC_ROW_CHECK && (code == CRowCheckBox::ArrowUp || code == CRowCheckBox::ArrowDown);
    if (!focused && !arrow)
        return false;
    Act(L"CProgramViewBase::OnRowKeyboard", [&] {
        if (!m_list)
            return;
        if (focused)
            m_list->ScrollRowToShow(this);
        else
            m_list->FocusNeighbour(this, code == CRowCheckBox::ArrowUp ? -1 : 1);
    });
    // The combo box's own notification goes on to the row's handler as well.
    return code != CBN_SETFOCUS;
}
