#include "KDialogAppeareaceDef.h"
#include "KDialogSkinXmlConfig.h"
#include "KFileUtilities.h"
#include "KGuiTestUtil.h"
#include "KMessageDialog.h"
#include "KSharedImages.h"
#include "KTestSupport.h"
#include <algorithm>
#include <gtest/gtest.h>

// A window that would read one of the shared pictures from the same skin folder takes the shared
// one; another folder reads its own. The message box's warning picture is blended from the shared
// (unblended) one without touching it.
TEST(KSharedImages, PicturesOfTheSameFolderAreReadOnce)
{
    ktest::TempDir dir;
    CKFileUtilities::BuildDirectory(dir / L"Resources");
    for (const auto& entry : CKSharedImages::GetImageList())
        ktest::WriteSolidPng(dir / (L"Resources\\" + entry.first + L".png"), 2, 2, 0xFF336699);
    ktest::WriteSolidPng(dir / L"Resources\\icon_exclamation.png", 2, 2, 0x80FF0000); // half transparent
    CKSharedImages::Load(dir.Path());

    auto selection = CKSharedImages::GetSharedFrom(dir.Path(), L"selection_r");
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection, CKSharedImages::GetShared(L"selection_r"));
    std::wstring upper = dir.Path();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::towupper);
    EXPECT_EQ(CKSharedImages::GetSharedFrom(upper, L"selection_r"), selection); // the platform's case
    ktest::TempDir other;
    EXPECT_EQ(CKSharedImages::GetSharedFrom(other.Path(), L"selection_r"), nullptr);
    EXPECT_EQ(CKSharedImages::GetSharedFrom(L"", L"selection_r"), nullptr);
    EXPECT_EQ(CKSharedImages::GetSharedFrom(dir.Path(), L"not-in-the-list"), nullptr);

    // Taken from the shared pictures, not the file: gone now, it would leave the box without one.
    ASSERT_TRUE(::DeleteFileW((dir / L"Resources\\icon_exclamation.png").c_str()));
    CKDialogAppeareaceDef appearance;
    appearance.GetSkin().SetSkinFolder(dir.Path());
    CKMessageDialog::LoadWarningPicture(appearance.GetSkin());
    const auto warning = CKMessageDialog::GetWarningPicture();
    const auto shared = CKSharedImages::GetShared(L"icon_exclamation");
    ASSERT_TRUE(warning && shared);
    EXPECT_NE(warning.get(), shared.get());
    EXPECT_EQ(shared->GetPixel(0, 0), 0x80FF0000u);  // left as read
    EXPECT_EQ(warning->GetPixel(0, 0), 0x80800000u); // blended: red times its alpha
    CKMessageDialog::SetWarningPicture(nullptr);
    CKSharedImages::Clear();
}
