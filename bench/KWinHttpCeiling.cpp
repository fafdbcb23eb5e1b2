// The platform's ceiling for the download benchmark: a bare synchronous WinHTTP read loop that
// fetches a URL and throws the bytes away. Prints the seconds taken.
//   KWinHttpCeiling <url> <size>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>
#include <winhttp.h>

// The clock starts before the URL is split, so the printed seconds cover connecting and the
// request as well as the reading. Exit code 2 means wrong arguments, 1 a failed step or a wrong
// size.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
    {
        fwprintf(stderr, L"usage: KWinHttpCeiling <url> <size>\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // With a buffer and its length set, WinHttpCrackUrl copies the part out with a terminating
    // null. A host or path too long for its buffer makes the call fail.
    wchar_t host[256] = {}, path[2048] = {};
    parts.lpszHostName = host;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 2048;
    if (!WinHttpCrackUrl(argv[1], 0, 0, &parts))
        return 1;
    // Without the asynchronous flag each WinHTTP call blocks until it is done, which the loop
    // below relies on.
    HINTERNET session = WinHttpOpen(L"KWinHttpCeiling", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    // A failed step leaves null in the handles after it, so the single test of request covers all
    // three.
    HINTERNET connection = session ? WinHttpConnect(session, host, parts.nPort, 0) : nullptr;
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                   : nullptr;
    if (!request || !WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr))
    {
        fwprintf(stderr, L"request failed: %lu\n", GetLastError());
        return 1;
    }
    std::vector<unsigned char> buffer(1 << 20);
    unsigned long long total = 0;
    for (;;)
    {
        DWORD read = 0;
        if (!WinHttpReadData(request, buffer.data(), DWORD(buffer.size()), &read))
        {
            fwprintf(stderr, L"read failed: %lu\n", GetLastError());
            return 1;
        }
        // A successful read of zero bytes marks the end of the response.
        if (read == 0)
            break;
        total += read;
    }
    WinHttpCloseHandle(request);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    // A body of another length than announced gives no time, so a truncated download cannot pass
    // for a fast one.
    if (total != _wcstoui64(argv[2], nullptr, 10))
    {
        fwprintf(stderr, L"received %llu bytes\n", total);
        return 1;
    }
    wprintf(L"%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
