// Update-site tool for the operators of the update server: writes a folder that any static web
// server can serve.
//   KSiteTool --template <config.xml> --packages <folder> --key <private-key-file>
//             --certificate <certificate-file> --out <folder>
//             [--serial N] [--previous <config.xml>] [--base-url <URL>] [--name <file-name>]
// Exit code 0 when the site was written, 1 when an input was refused or a step failed, 2 on a
// malformed command line.
#include "KException.h"
#include "KUpdateSiteBuilder.h"
#include <cstdio>
#include <map>
#include <string>

namespace
{
int Usage()
{
    fwprintf(
        stderr,
        L"usage: KSiteTool --template <config.xml> --packages <folder> --key <private-key-file>\n"
        L"                 --certificate <certificate-file> --out <folder>\n"
        L"                 [--serial N] [--previous <config.xml>] [--base-url <URL>] [--name <file-name>]\n"
        L"\n"
        L"Writes into <out> every package and picture the template's programs name (paths relative to\n"
        L"the site root, or absolute URLs under --base-url), and the configuration (--name, by default\n"
        L"%ls) with each package's filesize and sha1checksum, a serial one above the previous site's\n"
        L"(--previous, by default the configuration already in <out>) or the one given, signed with\n"
        L"the key, which must match the certificate the clients carry.\n",
        CKUpdateSiteBuilder::DefaultConfigName);
    return 2;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::map<std::wstring, std::wstring> args;
    for (int i = 1; i < argc; i += 2)
    {
        const std::wstring name = argv[i];
        if (i + 1 >= argc || name.rfind(L"--", 0) != 0 || args.count(name))
            return Usage();
        args[name] = argv[i + 1];
    }
    CKUpdateSiteBuilder::Options options;
    const std::pair<const wchar_t*, std::wstring*> known[] = {{L"--template", &options.templateFile},
                                                              {L"--packages", &options.packagesFolder},
                                                              {L"--key", &options.keyFile},
                                                              {L"--certificate", &options.certificateFile},
                                                              {L"--out", &options.outputFolder},
                                                              {L"--serial", &options.serial},
                                                              {L"--previous", &options.previousConfig},
                                                              {L"--base-url", &options.baseUrl},
                                                              {L"--name", &options.configName}};
    for (const auto& [name, target] : known)
    {
        auto it = args.find(name);
        if (it != args.end())
        {
            *target = it->second;
            args.erase(it);
        }
    }
    if (!args.empty() || options.templateFile.empty() || options.packagesFolder.empty() ||
        options.keyFile.empty() || options.certificateFile.empty() || options.outputFolder.empty())
        return Usage();
    try
    {
        const CKUpdateSiteBuilder::Result result = CKUpdateSiteBuilder::Build(options);
        fwprintf(stdout, L"Update site written: %ls (serial %llu)\n", result.configPath.c_str(),
                 static_cast<unsigned long long>(result.serial));
        for (const std::wstring& file : result.files)
            fwprintf(stdout, L"  %ls\n", file.c_str());
        return 0;
    }
    catch (const CKException& e)
    {
        fwprintf(stderr, L"KSiteTool: no configuration written.\n%ls",
                 e.GetDescription(CKException::DESC_ALL_ENTRIES).c_str());
        return 1;
    }
}
