#pragma once
#include "KImage.h"
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

// The pictures every window shares (row backgrounds, progress, wait animation, caption info
// button), read once at start-up from "<folder>\Resources\<name>.png", and the hand cursor.
class CKSharedImages
{
public:
    // The pictures in the order they are read, each with whether its colours are premultiplied.
    static const std::vector<std::pair<std::wstring, bool>>& GetImageList();

    // Reads every picture of the list; a picture that cannot be read raises with its path and
    // leaves the pictures read so far.
    static void Load(const std::wstring& folder);
    // Begins reading the pictures in the background; a later Load of the same folder takes them
    // from there, raising as it would have raised.
    static void BeginLoad(const std::wstring& folder);
    static void Clear();
    // Null when the picture was not read.
    static const CKImage* Get(const std::wstring& name);
    // The same for holders that keep the picture beyond a Clear.
    static std::shared_ptr<const CKImage> GetShared(const std::wstring& name);
    // The picture when the shared pictures were read from folder, else null: a window that would
    // read the same file from there takes this one instead of decoding it again.
    static std::shared_ptr<const CKImage> GetSharedFrom(const std::wstring& folder, const std::wstring& name);
    // The folder of the last Load; empty before one.
    static std::wstring GetFolder();
    // The platform's hand cursor; loaded by Load.
    static HCURSOR GetHandCursor();
};
