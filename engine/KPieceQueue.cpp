/*
 * Moves body pieces from receiver to writer under one lock; m_bytes is the total size of the
 * pieces still waiting, and emptied buffers go round again through m_spare.
 */
#include "KPieceQueue.h"

size_t CKPieceQueue::Push(const KBytes& piece)
{
    KBytes buffer;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_spare.empty())
    {
        buffer.swap(m_spare.back());
        m_spare.pop_back();
    }
    // Copied under the lock: a spare buffer is large enough already, so this is one memcpy.
    buffer.assign(piece.begin(), piece.end());
    m_bytes += buffer.size();
    m_pieces.push_back(std::move(buffer));
    return m_bytes;
}

bool CKPieceQueue::Pop(KBytes& out)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_pieces.empty())
        return false;
    // The old buffer of out is saved before the swap; afterwards it would sit in the front entry
    // and be freed by pop_front.
    if (out.capacity() > 0 && m_spare.size() < MaxSpare)
        m_spare.push_back(std::move(out));
    out.swap(m_pieces.front());
    m_pieces.pop_front();
    m_bytes -= out.size();
    return true;
}

void CKPieceQueue::Recycle(KBytes&& buffer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (buffer.capacity() > 0 && m_spare.size() < MaxSpare)
        m_spare.push_back(std::move(buffer));
}

void CKPieceQueue::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pieces.clear();
    m_bytes = 0;
}
