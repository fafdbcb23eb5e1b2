#pragma once
#include "KBytes.h"
#include <string>

// Writes a file that must not exist yet (a key or a certificate is never overwritten), the private
// key readable by its owner only.
class CKNewFile
{
public:
    // Raises KE_FILE_EXISTS when the file is there already; a file half written is removed.
    static void Write(const std::wstring& path, const KBytes& bytes, bool ownerOnly);
    // "D:P(A;;FA;;;<SID of the current user>)": full access for the current user, nothing else and
    // nothing inherited from the folder.
    static std::wstring OwnerOnlySddl();
};
