#pragma once
#include "KImage.h"
#include "KPoolWork.h"
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// Decodes a list of pictures on all of the processor's cores at once: a skinned program reads
// dozens of small pictures before its first window shows.
class CKImageBatch
{
public:
    CKImageBatch() = default;
    ~CKImageBatch();
    CKImageBatch(const CKImageBatch&) = delete;
    CKImageBatch& operator=(const CKImageBatch&) = delete;

    // Returns the picture's index in the batch.
    size_t Add(const std::wstring& path, bool premultiply);
    // Decodes every picture added, the calling thread helping; a failure is kept for its picture
    // and raised by Take.
    void Run();
    // Begins decoding on the thread pool and returns at once: the caller goes on with other work
    // meanwhile, and adds nothing more. Take waits for the end.
    void Start();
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
    void Work() noexcept;
    void Launch(size_t threads);
    void Wait() noexcept;

    std::vector<Item> m_items;
    // Each item is written by the one thread that claimed it; the wait publishes the results.
    std::atomic<size_t> m_next{0};
    std::unique_ptr<CKPoolWork> m_work; // one run per helping pool thread
};
