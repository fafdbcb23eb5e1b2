#pragma once
#include "KBytes.h"
#include <deque>
#include <mutex>
#include <vector>

// Pieces of a body on their way from the thread that receives them to the one that stores them, in
// order. Buffers are reused, so a steady stream allocates nothing after its first pieces.
class CKPieceQueue
{
public:
    // Appends a copy of the piece; returns the bytes now waiting.
    size_t Push(const KBytes& piece);
    // Takes the oldest piece into out (whose former buffer is kept for reuse); false when empty.
    bool Pop(KBytes& out);
    // Gives a buffer back for reuse.
    void Recycle(KBytes&& buffer);
    // Drops every waiting piece.
    void Clear();

    // A few spare buffers are enough for a queue that is drained as fast as it fills.
    static constexpr size_t MaxSpare = 4;

private:
    std::mutex m_lock;
    std::deque<KBytes> m_pieces;
    std::vector<KBytes> m_spare;
    size_t m_bytes = 0;
};
