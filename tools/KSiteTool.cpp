// Update-site tool for the operators of the update server: writes a folder that any static web
// server can serve, while it serves it.
//   KSiteTool --template <config.xml> --packages <folder> --key <private-key-file>
//             --certificate <certificate-file> --out <folder>
//             [--serial N] [--previous <config.xml>] [--base-url <URL>] [--name <file-name>]
//   KSiteTool --prune --out <folder> --certificate <certificate-file> [--name <file-name>]
//             [--base-url <URL>]
// Exit code 0 when the site was written (or pruned), 1 when an input was refused or a step failed,
// 2 on a malformed command line.
#include "KException.h"
#include "KSitePruner.h"
#include "KUpdateSiteBuilder.h"
#include <cstdio>
#include <map>
#include <string>

namespace
{
// The callers return its result as the exit code, so each malformed command line ends the same
// way, before any site is touched.
int Usage()
{
    fwprintf(
        stderr,
        L"usage: KSiteTool --template <config.xml> --packages <folder> --key <private-key-file>\n"
        L"                 --certificate <certificate-file> --out <folder>\n"
        L"                 [--serial N] [--previous <config.xml>] [--base-url <URL>] [--name <file-name>]\n"
        L"       KSiteTool --prune --out <folder> --certificate <certificate-file> [--name <file-name>]\n"
        L"                 [--base-url <URL>]\n"
        L"\n"
        L"Publishes into <out> every package and picture the template's programs name (paths relative to\n"
        L"the site root, or absolute URLs under --base-url), each under packages/<sha256>/<name>, then\n"
        L"writes the configuration (--name, by default %ls) last, with each package's path, filesize,\n"
        L"sha1checksum and sha256checksum, a serial one above the previous site's (--previous, by\n"
        L"default the configuration already in <out>; it must verify against the certificate) or the\n"
        L"one given with --serial (needed to start a site), signed with the key, which must match the\n"
        L"certificate the clients carry. Files of earlier builds stay until --prune removes those that\n"
        L"no configuration in <out> names any more.\n",
        CKUpdateSiteBuilder::DefaultConfigName);
    return 2;
}

// Runs the prune mode on the pairs that wmain has split. It knows four names; a build option such
// as --key is refused instead of ignored.
int Prune(const std::map<std::wstring, std::wstring>& args)
{
    CKSitePruner::Options options;
    // Set before the table is read, so it stands when --name is absent.
    options.configName = CKUpdateSiteBuilder::DefaultConfigName;
    // Each row ties an option's name to the field that receives it, so the loop below writes
    // straight into options. A new option needs a row here.
    const std::pair<const wchar_t*, std::wstring*> known[] = {{L"--out", &options.siteFolder},
                                                              {L"--certificate", &options.certificateFile},
                                                              {L"--name", &options.configName},
                                                              {L"--base-url", &options.baseUrl}};
    // Counts the matches, because args is const and nothing can be taken out of it.
    size_t used = 0;
    for (const auto& [name, target] : known)
    {
        auto it = args.find(name);
        if (it != args.end())
        {
            *target = it->second;
            ++used;
        }
    }
    // Fewer matches than arguments means an unknown name. With --out, --certificate and --key
    // given, used is 2 while args holds 3, so the usage text is shown. An empty value for --out or
    // --certificate counts as missing.
    if (used != args.size() || options.siteFolder.empty() || options.certificateFile.empty())
        return Usage();
    try
    {
        const std::vector<std::wstring> removed = CKSitePruner::Prune(options);
        fwprintf(stdout, L"Files no configuration names any more, removed: %u\n", unsigned(removed.size()));
        for (const std::wstring& file : removed)
            fwprintf(stdout, L"  %ls\n", file.c_str());
        return 0;
    }
    catch (const CKException& e)
    {
        fwprintf(stderr, L"KSiteTool: nothing was pruned.\n%ls",
                 e.GetDescription(CKException::DESC_ALL_ENTRIES).c_str());
        return 1;
    }
}
} // namespace

// Splits the command line into name and value pairs, then runs one of two modes, each of which
// checks the names against its own table.
int wmain(int argc, wchar_t** argv)
{
    std::map<std::wstring, std::wstring> args;
    bool prune = false;
    // Steps over a pair at a time. For --prune --out site, i is 1 at the switch, drops to 0 and
    // rises to 2, where --out takes argv[3]; the next step to 4 ends the loop.
    for (int i = 1; i < argc; i += 2)
    {
        const std::wstring name = argv[i];
        if (name == L"--prune" && !prune)
        {
            prune = true;
            --i; // a switch without a value
            continue;
        }
        // Refuses a name without a value, a name not starting with -- and a repeated name. A
        // second --prune gets here too: it is taken as an option and, if a value follows, fails in
        // Prune as unknown.
        if (i + 1 >= argc || name.rfind(L"--", 0) != 0 || args.count(name))
            return Usage();
        args[name] = argv[i + 1];
    }
    if (prune)
        return Prune(args);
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
            // Matched names are taken out, so whatever is left is unknown to a build and leads to
            // the usage text.
            args.erase(it);
        }
    }
    // --serial, --previous, --base-url and --name may be absent; the other five must be given and
    // not be empty.
    if (!args.empty() || options.templateFile.empty() || options.packagesFolder.empty() ||
        options.keyFile.empty() || options.certificateFile.empty() || options.outputFolder.empty())
        return Usage();
    try
    {
        const CKUpdateSiteBuilder::Result result = CKUpdateSiteBuilder::Build(options);
        // Notes go to stderr, so stdout holds only the site's path, serial and file list.
        for (const std::wstring& note : result.notes)
            fwprintf(stderr, L"KSiteTool: %ls\n", note.c_str());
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
