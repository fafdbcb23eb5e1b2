/*
 * Only puts paths together: built programs and packages lie under KTEST_BUILT, the marker directly
 * inside the folder the caller names.
 */
#include "KTestFixtures.h"
#include "KFormat.h"
#include "KTestSupport.h"

namespace ktest
{
std::wstring SetupFixture()
{
    return KTEST_BUILT("tests/engine/KSetupFixture.exe");
}

std::wstring Marker(const std::wstring& folder)
{
    return folder + L"\\installed.txt";
}

std::wstring Package(const std::wstring& suite, const std::wstring& name)
{
    return KTEST_BUILT("tests/" + KWideToUtf8(suite) + "/msi/") + name;
}
} // namespace ktest
