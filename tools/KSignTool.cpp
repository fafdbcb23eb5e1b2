// Signing tool for the operators of the update server.
//   KSignTool genkey <private-key-file> <certificate-file> [subject]
//   KSignTool sign [--serial N] <private-key-file> <input.xml> <output.xml>
//   KSignTool verify <certificate-file> <input.xml>
#include "KException.h"
#include "KUpdateSigner.h"
#include "KXMLRSig.h"
#include <cstdio>
#include <string>

namespace
{
int Usage()
{
    fwprintf(stderr, L"usage:\n  KSignTool genkey <private-key-file> <certificate-file> [subject]\n"
                     L"  KSignTool sign [--serial N] <private-key-file> <input.xml> <output.xml>\n"
                     L"  KSignTool verify <certificate-file> <input.xml>\n");
    return 2;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    try
    {
        std::wstring cmd = argc > 1 ? argv[1] : L"";
        if (cmd == L"genkey" && (argc == 4 || argc == 5))
        {
            CKUpdateSigner::GenerateKeyPair(argv[2], argv[3], argc == 5 ? argv[4] : L"Valdor Update Signing");
            return 0;
        }
        if (cmd == L"sign" && (argc == 5 || (argc == 7 && std::wstring(argv[2]) == L"--serial")))
        {
            // The serial orders the files the server hands out: clients refuse one older than they took.
            const int at = argc == 7 ? 4 : 2;
            const std::wstring serial = argc == 7 ? argv[3] : L"";
            KBytes key = CKUpdateSigner::ReadBytes(argv[at]);
            std::wstring signedXml =
                CKUpdateSigner::SignXml(CKUpdateSigner::ReadTextFile(argv[at + 1]), key, serial);
            SecureZeroMemory(key.data(), key.size());
            CKUpdateSigner::WriteUtf8File(argv[at + 2], signedXml);
            return 0;
        }
        if (cmd == L"verify" && argc == 4)
        {
            bool ok = CKXMLRSig::VerifyXML(CKUpdateSigner::ReadTextFile(argv[3]), CKUpdateSigner::ReadBytes(argv[2]));
            fwprintf(stdout, ok ? L"signature valid\n" : L"signature INVALID\n");
            return ok ? 0 : 1;
        }
        return Usage();
    }
    catch (const CKException& e)
    {
        fwprintf(stderr, L"%ls\n", e.GetFullDescription().c_str());
        return 1;
    }
}
