// The setup package, where it comes from, where it goes, and how the installed program starts.
#include "KFileUtilities.h"
#include "KFormat.h"
#include "KHandle.h"
#include "KLog.h"
#include "KMSIHelper.h"
#include "KSystem.h"
#include "KMethodGuard.h"
#include "KProgramConfig.h"
#include "KRegistry.h"
#include "KStringHelper.h"
#include "KURLHelpers.h"
#include "KVersionHelper.h"
#include "KXmlPath.h"
#include <cstdlib>
#include <cwctype>
#include <shlobj.h>
#include <unknwn.h>

namespace
{
bool EqualsNoCase(const std::wstring& a, const wchar_t* b)
{
    return CKStringHelper::EqualsNoCase(a, b);
}

// The first call returns the size with the terminator, the second the length without it: a value
// of 5 characters gives 6, then 5. If the variable grew in between, n is not below size and the
// result is empty, as for an unset variable.
std::wstring EnvironmentVariable(const wchar_t* name)
{
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    DWORD n = ::GetEnvironmentVariableW(name, &value[0], size);
    value.resize(n < size ? n : 0);
    return value;
}
} // namespace

// A setup language, when set, takes precedence over the program's general language in every
// package lookup below.
std::wstring CKProgramConfig::GetPackageLanguage() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetPackageLanguage")
    return m_setupLanguage.empty() ? m_language : m_setupLanguage;
    KMETHOD_END
}

// Looks for the package in three steps: an x64 one in the package language, on AMD64 only; then
// the first in that language; then the first of all. The result is null only if there is no
// "setup-prog" element, and callers must check for that.
XmlNode* CKProgramConfig::GetSetupProgNode(WORD architecture) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgNode")
    const std::wstring language = GetPackageLanguage();
    if (architecture == PROCESSOR_ARCHITECTURE_AMD64)
        if (XmlNode* node = SelectNode(
                m_element.get(), XmlPath(L"setup-prog").Where(L"lang", language).Where(L"arch", L"x64")))
            return node;
    // In document order whatever the "arch": a language's x86 package must come first.
    if (XmlNode* node = SelectNode(m_element.get(), XmlPath(L"setup-prog").Where(L"lang", language)))
        return node;
    return SelectNode(m_element.get(), L"setup-prog");
    KMETHOD_END
}

XmlNode* CKProgramConfig::GetSetupProgNode() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgNode")
    return GetSetupProgNode(CKVersionHelper::GetWindowsArchitecture());
    KMETHOD_END
}

// Runs the same query as the first step of GetSetupProgNode, so true means that GetSetupProgNode
// picks this x64 package for the same architecture. Keep the two queries alike: the registry view
// and the install folder are chosen from this answer.
bool CKProgramConfig::IsX64PackageAvailable(WORD architecture) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsX64PackageAvailable")
    if (architecture != PROCESSOR_ARCHITECTURE_AMD64)
        return false;
    return SelectNode(m_element.get(),
                      XmlPath(L"setup-prog").Where(L"lang", GetPackageLanguage()).Where(L"arch", L"x64")) !=
           nullptr;
    KMETHOD_END
}

bool CKProgramConfig::IsX64PackageAvailable() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsX64PackageAvailable")
    return IsX64PackageAvailable(CKVersionHelper::GetWindowsArchitecture());
    KMETHOD_END
}

// Keeps document order and lists a language once, even when it has both an x86 and an x64 package.
// Packages without a "lang" are left out.
std::vector<std::wstring> CKProgramConfig::GetSetupProgLanguages() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgLanguages")
    std::vector<std::wstring> languages;
    for (const XmlNode* node : m_element->GetChildren(L"setup-prog"))
    {
        const std::wstring lang = node->GetAttributeValue(L"lang").value_or(std::wstring());
        if (!lang.empty() && CKStringHelper::FindString(languages, lang) < 0)
            languages.push_back(lang);
    }
    return languages;
    KMETHOD_END
}

// A missing package and a missing attribute both give empty text, so callers cannot tell them
// apart.
std::wstring CKProgramConfig::GetSetupProgAttribute(const wchar_t* name) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgAttribute")
    const XmlNode* node = GetSetupProgNode();
    return node ? node->GetAttributeValue(name).value_or(std::wstring()) : std::wstring();
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupProgPath() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgPath")
    const std::wstring path = GetSetupProgAttribute(L"path");
    if (m_origin == Media || path.empty() || _wcsnicmp(path.c_str(), L"http://", 7) == 0)
        return path;
    return ConvertRelativePathToURL(path);
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupProgType() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgType")
    return GetSetupProgAttribute(L"type");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSha1Checksum() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSha1Checksum")
    return GetSetupProgAttribute(L"sha1checksum");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSha256Checksum() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSha256Checksum")
    return GetSetupProgAttribute(L"sha256checksum");
    KMETHOD_END
}

// Returns -1 when no size is given, which keeps "unknown" apart from 0. Text that does not start
// with a number reads as 0.
int64_t CKProgramConfig::GetFileSize() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetFileSize")
    const XmlNode* node = GetSetupProgNode();
    const auto value = node ? node->GetAttributeValue(L"filesize") : std::nullopt;
    return value ? _wcstoi64(value->c_str(), nullptr, 10) : -1;
    KMETHOD_END
}

// Unlike GetFileSize, a missing attribute gives 0 here, because empty text is parsed as a number.
int64_t CKProgramConfig::GetInstalledSize() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetInstalledSize")
    return _wcstoi64(GetSetupProgAttribute(L"installed-size").c_str(), nullptr, 10);
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupProgArgSilent() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgArgSilent")
    return GetSetupProgAttribute(L"arg-silent");
    KMETHOD_END
}

std::wstring CKProgramConfig::GetSetupProgArgInteractive() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgArgInteractive")
    return GetSetupProgAttribute(L"arg");
    KMETHOD_END
}

bool CKProgramConfig::IsSilentForcedVisible() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsSilentForcedVisible")
    // This program's silent setup needs DirectX 9 and fails quietly without it.
    if (EqualsNoCase(GetName(), L"Valdor Scrapbook") && !IsDirectX9BInstalled())
        return true;
    // Only the value "false", in any letter case, forces the setup to be visible; a missing
    // attribute does not.
    return EqualsNoCase(GetSetupProgAttribute(L"silent"), L"false");
    KMETHOD_END
}

// Having the DLL is not enough: the test is whether Direct3D can really be created for the
// requested SDK version. IUnknown suffices as the type because the object is only released.
bool CKProgramConfig::IsDirectX9BInstalled()
{
    KMETHOD_BEGIN(L"CKProgramConfig::IsDirectX9BInstalled")
    using CreateFn = IUnknown*(WINAPI*)(UINT sdkVersion);
    KModule d3d9(CKSystem::LoadSystemLibrary(L"d3d9.dll"));
    if (!d3d9)
        return false;
    auto create =
        reinterpret_cast<CreateFn>(reinterpret_cast<void*>(::GetProcAddress(d3d9.get(), "Direct3DCreate9")));
    if (!create)
        return false;
    IUnknown* direct3d = create(31);
    if (!direct3d)
        return false;
    // The object's code lives in d3d9.dll, so it has to be released while the module handle is
    // still held.
    direct3d->Release();
    return true;
    KMETHOD_END
}

// A missing "ticks" reads as 0 and stays 0 when doubled; 300 becomes 600 over an older version.
// Each call repeats the installed-version detection, so avoid calling it in a tight loop.
int CKProgramConfig::GetSetupProgTickCount() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetSetupProgTickCount")
    const int ticks = int(wcstol(GetSetupProgAttribute(L"ticks").c_str(), nullptr, 10));
    // Replacing an older version takes twice as long.
    return IsOlderInstalled() ? ticks * 2 : ticks;
    KMETHOD_END
}

// Separators are changed before escaping so that the escaping sees a URL path: "setup\a.exe"
// becomes "setup/a.exe" and is then appended to m_baseUrl.
std::wstring CKProgramConfig::ConvertRelativePathToURL(const std::wstring& path) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::ConvertRelativePathToURL")
    return CombineURL(URLEncode(CKFileUtilities::SetPathSeparator(path, L'/')), m_baseUrl);
    KMETHOD_END
}

// The result tells where the data is, not whether the call worked. True means that outPath is a
// local file, either the path itself or the one under Resources. False means that outPath is a URL
// to fetch, except for an empty path, which leaves outPath untouched.
bool CKProgramConfig::ConvertDataFilePath(const std::wstring& path, std::wstring& outPath) const
{
    KMETHOD_BEGIN(L"CKProgramConfig::ConvertDataFilePath")
    if (path.empty())
        return false;
    if (CKFileUtilities::FileExists(path))
    {
        outPath = path;
        return true;
    }
    const std::wstring inResources = KFormat(L"Resources\\%s", path.c_str());
    if (CKFileUtilities::FileExists(inResources))
    {
        outPath = inResources;
        return true;
    }
    outPath = ConvertRelativePathToURL(path);
    return false;
    KMETHOD_END
}

// Builds m_installPath from the program-files folder, with only the drive letter replaced:
// "C:\Program Files", drive D and the name "Foo" give "D:\Program Files\Foo". If no folder can be
// found, m_installPath keeps its old value.
void CKProgramConfig::SetDesiredInstallDrive(wchar_t drive)
{
    KMETHOD_BEGIN(L"CKProgramConfig::SetDesiredInstallDrive")
    std::wstring folder;
    // A 32-bit process is given the x86 folder by the usual lookups; ProgramW6432 names the 64-bit
    // one. Where the variable is not set, folder stays empty and the x86 lookup below takes over.
    if (EqualsNoCase(GetSupportedArchitecture(), L"x64") || IsX64PackageAvailable())
        folder = EnvironmentVariable(L"ProgramW6432");
    if (folder.empty())
    {
        try
        {
            // The folder a 32-bit program's "Program Files" is; the 64-bit one only for x64 programs.
            folder = CKFileUtilities::SHGetFolder(CSIDL_PROGRAM_FILESX86);
        }
        catch (const CKException&)
        {
            Log(KLOG_WARNING, L"CKProgramConfig::SetDesiredInstallDrive: no program-files folder\n");
        }
    }
    if (folder.empty())
        return;
    const size_t colon = folder.find(L':');
    // A folder without a drive letter, such as a network path, is left as it is.
    if (colon != std::wstring::npos && colon >= 1)
        folder[colon - 1] = drive;
    // The folder name comes from "instpath", then the program's name, then its ID.
    std::wstring name = GetAttribute(L"instpath");
    if (name.empty())
        name = GetName();
    if (name.empty())
        name = GetProgramID();
    m_installPath = KFormat(L"%s\\%s", folder.c_str(), name.c_str());
    KMETHOD_END
}

// Asks the installer for the component's path first and reads the registry only if that gives
// nothing. An empty result means that no way to start the program was found.
std::wstring CKProgramConfig::GetProgramRunPath() const
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetProgramRunPath")
    std::wstring result;
    const std::wstring component = GetChildAttribute(L"run", L"msi-component");
    if (!component.empty())
        result = CKMSIHelper::GetComponentPath(component);
    const std::wstring registry = GetChildAttribute(L"run", L"registry");
    if (result.empty() && !registry.empty())
    {
        result = GetRegistryValueWithJavaPathConv(registry, IsX64PackageAvailable());
        if (!result.empty())
            result = CKStringHelper::ExpandEnvironmentStringsAs32Bit(result);
    }
    // A folder cannot be run, so it is opened in Explorer. The result is then a command line and
    // no longer a plain path; the quotes keep a folder with spaces in one argument.
    if (!result.empty() && CKFileUtilities::IsDirectory(result))
        result = L"explorer \"" + result + L"\"";
    return result;
    KMETHOD_END
}

std::wstring CKProgramConfig::ConvertJavaPath(const std::wstring& text)
{
    KMETHOD_BEGIN(L"CKProgramConfig::ConvertJavaPath")
    // Java preferences put "/" before every capital letter and double every "/" of a path.
    std::wstring unescaped;
    unescaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == L'/' && i + 1 < text.size() && iswupper(text[i + 1])))
            unescaped += text[i];
    std::wstring result;
    result.reserve(unescaped.size());
    for (size_t i = 0; i < unescaped.size(); ++i)
    {
        if (unescaped[i] == L'/' && i + 1 < unescaped.size() && unescaped[i + 1] == L'/')
        {
            result += L'\\';
            // Skips the second slash of the pair, so that it cannot also start another pair.
            ++i;
        }
        else
            result += unescaped[i];
    }
    return result;
    KMETHOD_END
}

// Splits at the last backslash: "HKLM\Software\App\Path" gives the key "HKLM\Software\App" and the
// value name "Path". A trailing backslash gives an empty value name. Without any backslash both
// outputs are cleared, which callers detect by the empty key.
void CKProgramConfig::GetRegistryKeyAndValue(const std::wstring& fullPath, std::wstring& key,
                                             std::wstring& valueName)
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetRegistryKeyAndValue")
    const size_t slash = fullPath.rfind(L'\\');
    if (slash == std::wstring::npos)
    {
        key.clear();
        valueName.clear();
        return;
    }
    key = fullPath.substr(0, slash);
    valueName = fullPath.substr(slash + 1);
    KMETHOD_END
}

// Returns empty text for a malformed path, an unreadable key or an empty value alike, so callers
// simply move on to their next source.
std::wstring CKProgramConfig::GetRegistryValueWithJavaPathConv(const std::wstring& fullPath,
                                                               bool use64bitView)
{
    KMETHOD_BEGIN(L"CKProgramConfig::GetRegistryValueWithJavaPathConv")
    std::wstring key, valueName;
    GetRegistryKeyAndValue(fullPath, key, valueName);
    if (key.empty())
        return std::wstring();
    std::wstring value;
    try
    {
        value = CKRegistry::GetStringValue(key, valueName, std::wstring(), use64bitView);
    }
    catch (const CKException&)
    {
        // A key path the registry cannot open (an unknown root) finds nothing, like a missing key.
        Log(KLOG_WARNING, L"Registry path not readable: %s\n", fullPath.c_str());
        return std::wstring();
    }
    return ConvertJavaPath(value);
    KMETHOD_END
}
