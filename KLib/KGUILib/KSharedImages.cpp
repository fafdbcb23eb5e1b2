/*
 * Keeps one process-wide set of a skin's pictures, looked up by name. BeginLoad can start a batch
 * early; a later Load of the same folder takes that batch over, and otherwise Load runs a new one
 * itself. Batch and names are matched by position alone, so both rely on the fixed order of
 * GetImageList. The lookups give null for an unknown name.
 */
#include "KSharedImages.h"
#include "KFormat.h"
#include "KImageBatch.h"
#include "KMethodGuard.h"
#include "KStringHelper.h"

namespace
{
struct Store
{
    std::vector<std::pair<std::wstring, std::shared_ptr<CKImage>>> images;
    HCURSOR hand = nullptr;
    std::unique_ptr<CKImageBatch> pending;
    std::wstring pendingFolder;
    std::wstring folder;
};

// Pictures are drawn on the user-interface thread only; the store needs no lock.
Store& TheStore()
{
    static Store store;
    return store;
}

// CKMessageDialog::LoadWarningPicture premultiplies its copy of icon_exclamation, so that entry
// has to stay false or the blending would be applied twice.
std::vector<std::pair<std::wstring, bool>> MakeList()
{
    // Row and separator pictures and the shadow are drawn as they are; the rest are blended.
    std::vector<std::pair<std::wstring, bool>> list = {
        {L"icon_exclamation", false},    {L"program_row", false},   {L"program_row_sep", false},
        {L"program_row_sel_sep", false}, {L"middle_bg_sep", false}, {L"progress_full", true},
        {L"progress_empty", true},       {L"selection_r", true},    {L"shadow", false},
    };
    for (int i = 1; i <= 8; ++i)
        list.push_back({KFormat(L"anim_wait_%d", i), true});
    for (const wchar_t* name :
         {L"popup_caption", L"middle_content_area", L"footer", L"btn_info_n", L"btn_info_r", L"btn_info_s"})
        list.push_back({name, true});
    return list;
}
} // namespace

const std::vector<std::pair<std::wstring, bool>>& CKSharedImages::GetImageList()
{
    static const std::vector<std::pair<std::wstring, bool>> list = MakeList();
    return list;
}

namespace
{
std::unique_ptr<CKImageBatch> MakeBatch(const std::wstring& folder)
{
    auto batch = std::make_unique<CKImageBatch>();
    for (const auto& entry : CKSharedImages::GetImageList())
        batch->Add(KFormat(L"%s\\Resources\\%s.png", folder.c_str(), entry.first.c_str()), entry.second);
    return batch;
}
} // namespace

void CKSharedImages::Load(const std::wstring& folder)
{
    KMETHOD_BEGIN(L"CKSharedImages::Load")
    Store& store = TheStore();
    store.images.clear();
    store.folder = folder;
    const auto& list = GetImageList();
    // The pending batch is moved out whether it matches or not, so it serves one Load at most. The
    // folder comparison is exact: another spelling of the same folder leads to a new read.
    std::unique_ptr<CKImageBatch> batch = std::move(store.pending);
    if (!batch || store.pendingFolder != folder)
    {
        batch = MakeBatch(folder);
        batch->Run();
    }
    for (size_t i = 0; i < list.size(); ++i)
        store.images.emplace_back(list[i].first, std::shared_ptr<CKImage>(batch->Take(i)));
    // A system cursor is shared and needs no destroying, which is why Clear can leave it alone.
    store.hand = ::LoadCursorW(nullptr, IDC_HAND);
    KMETHOD_END
}

void CKSharedImages::BeginLoad(const std::wstring& folder)
{
    KMETHOD_BEGIN(L"CKSharedImages::BeginLoad")
    Store& store = TheStore();
    store.pending = MakeBatch(folder);
    store.pendingFolder = folder;
    store.pending->Start();
    KMETHOD_END
}

std::wstring CKSharedImages::GetFolder()
{
    return TheStore().folder;
}

// Pictures obtained through GetShared live on with their holders, but a plain pointer from Get
// dangles once no holder is left. Load empties the set in the same way.
void CKSharedImages::Clear()
{
    TheStore().images.clear();
    TheStore().folder.clear();
    TheStore().pending.reset();
}

const CKImage* CKSharedImages::Get(const std::wstring& name)
{
    for (const auto& entry : TheStore().images)
        if (entry.first == name)
            return entry.second.get();
    return nullptr;
}

std::shared_ptr<const CKImage> CKSharedImages::GetShared(const std::wstring& name)
{
    for (const auto& entry : TheStore().images)
        if (entry.first == name)
            return entry.second;
    return nullptr;
}

// Gives a picture only if the loaded set came from this folder, ignoring case. An empty folder is
// refused because the store's own folder is empty before the first Load and after Clear, and the
// two would compare equal.
std::shared_ptr<const CKImage> CKSharedImages::GetSharedFrom(const std::wstring& folder,
                                                             const std::wstring& name)
{
    if (folder.empty() || !CKStringHelper::EqualsNoCase(TheStore().folder, folder))
        return nullptr;
    return GetShared(name);
}

HCURSOR CKSharedImages::GetHandCursor()
{
    return TheStore().hand;
}
