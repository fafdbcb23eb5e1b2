#include "KImageBatch.h"
#include "KMethodGuard.h"
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <windows.h>

size_t CKImageBatch::Add(const std::wstring& path, bool premultiply)
{
    Item item;
    item.path = path;
    item.premultiply = premultiply;
    m_items.push_back(std::move(item));
    return m_items.size() - 1;
}

void CKImageBatch::Decode(Item& item) noexcept
{
    try
    {
        auto image = std::make_unique<CKImage>();
        image->Load(item.path);
        if (item.premultiply)
            image->Premultiply();
        item.image = std::move(image);
    }
    catch (...)
    {
        item.error = std::current_exception();
    }
}

void CKImageBatch::Run()
{
    KMETHOD_BEGIN(L"CKImageBatch::Run")
    // Each item is written by the one thread that claimed it; the joins publish the results.
    std::atomic<size_t> next{0};
    auto work = [this, &next]() noexcept {
        for (size_t i = next++; i < m_items.size(); i = next++)
            Decode(m_items[i]);
    };
    // A few pictures are not worth a thread's start.
    const size_t cores = std::max<DWORD>(1, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    const size_t helpers = std::min<size_t>({cores - 1, m_items.size() / 4, 3});
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i)
    {
        try
        {
            threads.emplace_back(work);
        }
        catch (const std::system_error&)
        {
            break; // the calling thread does the rest
        }
    }
    work();
    for (std::thread& t : threads)
        t.join();
    KMETHOD_END
}

std::unique_ptr<CKImage> CKImageBatch::Take(size_t index)
{
    KMETHOD_BEGIN(L"CKImageBatch::Take")
    Item& item = m_items.at(index);
    if (item.error)
        std::rethrow_exception(std::exchange(item.error, nullptr));
    return std::move(item.image);
    KMETHOD_END
}
