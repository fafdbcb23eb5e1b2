/*
 * Decodes pictures on pool threads and on the waiting thread together. Add fills the list, Run or
 * Start sends out helpers, and all of them claim items through the shared counter m_next. Take
 * first finishes the whole batch, which leaves the counter past the end, so every Add must come
 * before it.
 */
#include "KImageBatch.h"
#include "KMethodGuard.h"
#include <algorithm>
#include <windows.h>

namespace
{
size_t Cores()
{
    return std::max<DWORD>(1, ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
}
} // namespace

CKImageBatch::~CKImageBatch()
{
    Wait();
}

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

void CKImageBatch::Work() noexcept
{
    // The atomic increment gives each index to one thread. m_items must not grow meanwhile, as a
    // reallocation would move items being written.
    for (size_t i = m_next++; i < m_items.size(); i = m_next++)
        Decode(m_items[i]);
}

void CKImageBatch::Launch(size_t threads)
{
    if (threads == 0)
        return;
    if (!m_work)
        m_work = std::make_unique<CKPoolWork>([this]() noexcept { Work(); });
    for (size_t i = 0; i < threads; ++i)
        if (!m_work->Submit())
            break; // whoever waits does the rest
}

void CKImageBatch::Wait() noexcept
{
    // What no pool thread took (none came yet) is decoded here.
    Work();
    if (m_work)
        m_work->Wait();
}

// With 8 cores and 10 pictures, min(7, 2, 3) gives 2 helpers beside the caller; fewer than 4
// pictures give none.
void CKImageBatch::Run()
{
    KMETHOD_BEGIN(L"CKImageBatch::Run")
    // A few pictures are not worth a thread's start.
    Launch(std::min<size_t>({Cores() - 1, m_items.size() / 4, 3}));
    Wait();
    KMETHOD_END
}

// Rounds up, unlike Run: even one picture gets a thread, as the caller decodes nothing until it
// waits.
void CKImageBatch::Start()
{
    KMETHOD_BEGIN(L"CKImageBatch::Start")
    Launch(std::min<size_t>({Cores(), (m_items.size() + 3) / 4, 3}));
    KMETHOD_END
}

std::unique_ptr<CKImage> CKImageBatch::Take(size_t index)
{
    KMETHOD_BEGIN(L"CKImageBatch::Take")
    Wait();
    Item& item = m_items.at(index);
    // The error is handed over once; a second Take of the index returns null.
    if (item.error)
        std::rethrow_exception(std::exchange(item.error, nullptr));
    return std::move(item.image);
    KMETHOD_END
}
