#include "KDialogAppeareaceDef.h"
#include "KDialogBase.h"
#include "KImage.h"
#include "KMessageDialog.h"
#include "KSharedImages.h"
#include "KStartupWindows.h"
#include "KTestSupport.h"
#include "KViewBase.h"
#include "KWaitDialog.h"
#include <gtest/gtest.h>

// The program's windows take their shared pictures from the demo skin as the real start-up does.
// The message boxes' warning picture must be the blended copy: the shared one is kept unblended for
// the rows, and a box drawing it would show its transparent pixels black.
TEST(StartupWindows, MessageBoxesDrawABlendedWarningPicture)
{
    const std::wstring folder = KTEST_BUILT("media/demo");
    CKSharedImages::Load(folder);
    CKStartupWindows windows = CKStartupWindows::Defaults();
    CKDialogAppeareaceDef& appearance = windows.appearance();
    CKDialogSkinXmlConfig& skin = appearance.GetSkin();
    skin.LoadFile(folder);
    skin.LoadSkin(&skin.GetDocument());
    windows.prepareWindows(appearance);

    const auto warning = CKMessageDialog::GetWarningPicture();
    const auto shared = CKSharedImages::GetShared(L"icon_exclamation");
    ASSERT_TRUE(warning && shared);
    EXPECT_NE(warning.get(), shared.get());
    EXPECT_TRUE(warning->IsPremultiplied());
    EXPECT_TRUE(warning->HasTransparency());
    // Every pixel's colour is within its alpha, and the corner (transparent) draws as nothing.
    bool withinAlpha = true;
    for (int y = 0; y < warning->GetHeight(); ++y)
        for (int x = 0; x < warning->GetWidth(); ++x)
        {
            const uint32_t p = warning->GetPixel(x, y);
            const uint32_t a = p >> 24;
            withinAlpha &= ((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a;
        }
    EXPECT_TRUE(withinAlpha);
    EXPECT_EQ(warning->GetPixel(0, 0) >> 24, 0u);

    CKDialogBase::SetAppearance(nullptr);
    KMessageBoxSettings::SetStringSource(nullptr);
    CKMessageDialog::SetWarningPicture(nullptr);
    CKDialogBase::SetShadowPicture(nullptr);
    CKWaitDialog::SetWaitPictures({});
    CKSharedImages::Clear();
}
