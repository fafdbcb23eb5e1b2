#pragma once
#include "KImage.h"
#include <exception>
#include <memory>
#include <string>
#include <vector>

// Decodes a list of pictures on all of the processor's cores at once: a skinned program reads
// dozens of small pictures before its first window shows.
class CKImageBatch
{
public:
    // Returns the picture's index in the batch.
    size_t Add(const std::wstring& path, bool premultiply);
    // Decodes every picture added; a failure is kept for its picture and raised by Take.
    void Run();
    // The decoded picture, once; raises the error that decoding it raised.
    std::unique_ptr<CKImage> Take(size_t index);
    size_t GetCount() const { return m_items.size(); }

private:
    struct Item
    {
        std::wstring path;
        bool premultiply = false;
        std::unique_ptr<CKImage> image;
        std::exception_ptr error;
    };
    void Decode(Item& item) noexcept;

    std::vector<Item> m_items;
};
