/*
 * Compares the drive scan with drives found by asking Windows directly. A scan started beforehand,
 * one taken without a start and a direct call must give the same drives and preferred letter. The
 * expected list depends on the machine, so no letters are fixed here.
 */
#include "KDriveScan.h"
#include <cwctype>
#include <gtest/gtest.h>
#include <shlobj.h>

namespace
{
// What the scan must find, asked of the platform directly.
std::vector<wchar_t> InstallableDrives()
{
    std::vector<wchar_t> letters;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter)
    {
        // Bit 0 stands for A, so C is tested with 1 << 2 = 4.
        if (!(GetLogicalDrives() & (1u << (letter - L'A'))))
            continue;
        const std::wstring root = std::wstring(1, letter) + L":\\";
        const UINT type = GetDriveTypeW(root.c_str());
        // The volume query fails for a removable drive without a medium, which keeps empty card
        // readers out.
        if ((type == DRIVE_FIXED || type == DRIVE_REMOVABLE) &&
            GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0))
            letters.push_back(letter);
    }
    return letters;
}
} // namespace

TEST(CKDriveScan, FindsTheReadableFixedAndRemovableDrivesAndTheProgramFilesDrive)
{
    const std::vector<wchar_t> expected = InstallableDrives();
    ASSERT_FALSE(expected.empty()) << "the prefix has its C: drive";
    wchar_t programFiles[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles), S_OK);

    CKDriveScan background;
    background.Start();
    CKDriveScan unstarted;
    for (const CKDriveScan::Result& found : {background.Take(), unstarted.Take(), CKDriveScan::Scan()})
    {
        ASSERT_EQ(found.drives.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(found.drives[i].letter, expected[i]);
            // Only the start is compared, for example "C: ".
            EXPECT_EQ(found.drives[i].text.substr(0, 3), std::wstring(1, expected[i]) + L": ");
        }
        // The preferred letter is expected in upper case, however the folder path is written.
        EXPECT_EQ(found.preferred, wchar_t(std::towupper(programFiles[0])));
    }
    // Taken once; a second take scans again.
    EXPECT_EQ(background.Take().drives.size(), expected.size());
}
