/*
 * Plays named picture sequences on one shared clock: a single frame number, elapsed time and loop
 * count serve every name. Start sets the clock and arms the owner's timer; each Step moves it on
 * and arms the timer again until the loop limit is reached. GetImage only reads the clock, picking
 * a name's current frame or mixing it with the next one into m_blend.
 */
#include "KImageAnimationSet.h"
#include "KMethodGuard.h"
#include <algorithm>

CKImageAnimationSet::Animation& CKImageAnimationSet::CreateAnim(const std::wstring& name)
{
    return m_animations[name];
}

int CKImageAnimationSet::FrameCount() const
{
    // The longest sequence sets the cycle. Shorter ones wrap in GetImage: with 6 and 4 frames,
    // frame 5 shows picture 1 of the shorter.
    size_t count = 0;
    for (const auto& [name, frames] : m_animations)
        count = std::max(count, frames.size());
    return int(count);
}

int CKImageAnimationSet::Duration(int frame) const
{
    if (m_durations.empty())
        return 100;
    // Frames past the end of the list keep its last duration: with {50, 80}, frame 5 lasts 80.
    return m_durations[size_t(frame) < m_durations.size() ? size_t(frame) : m_durations.size() - 1];
}

void CKImageAnimationSet::Start(int initialOffset)
{
    KMETHOD_BEGIN(L"CKImageAnimationSet::Start")
    const int count = FrameCount();
    m_frame = count > 0 ? initialOffset % count : 0;
    m_elapsed = 0;
    m_loops = 0;
    m_running = true;
    if (m_owner)
        ::SetTimer(m_owner, TimerId, UINT(m_timerStep > 0 ? m_timerStep : Duration(m_frame)), nullptr);
    KMETHOD_END
}

void CKImageAnimationSet::Stop()
{
    if (m_owner)
        ::KillTimer(m_owner, TimerId);
    m_running = false;
}

void CKImageAnimationSet::Step()
{
    KMETHOD_BEGIN(L"CKImageAnimationSet::Step")
    if (m_owner)
        ::KillTimer(m_owner, TimerId);
    const int count = FrameCount();
    if (count == 0)
        return;
    auto nextFrame = [&] {
        if (++m_frame >= count)
        {
            m_frame = 0;
            ++m_loops;
        }
    };
    if (m_timerStep > 0)
    {
        m_elapsed += m_timerStep;
        // Leftover time is carried over, so the speed does not drift: with 100 ms frames and a 40
        // ms step, the third tick reaches 120, changes the frame and keeps 20.
        while (m_elapsed >= Duration(m_frame))
        {
            m_elapsed -= Duration(m_frame);
            nextFrame();
        }
    }
    else
        nextFrame();
    // A limit of 0 loops for ever. The timer was killed above, so returning here ends the ticks.
    if (m_loopLimit > 0 && m_loops >= m_loopLimit)
    {
        m_running = false;
        return;
    }
    if (m_owner)
    {
        ::SetTimer(m_owner, TimerId, UINT(m_timerStep > 0 ? m_timerStep : Duration(m_frame)), nullptr);
        ::InvalidateRect(m_owner, nullptr, FALSE);
    }
    KMETHOD_END
}

const CKImage* CKImageAnimationSet::GetImage(const std::wstring& name)
{
    KMETHOD_BEGIN(L"CKImageAnimationSet::GetImage")
    auto it = m_animations.find(name);
    if (it == m_animations.end() || it->second.empty())
        return nullptr;
    const Animation& frames = it->second;
    const CKImage* current = frames[size_t(m_frame) % frames.size()].get();
    if (m_timerStep <= 0 || m_elapsed <= 0 || !current)
        return current;
    const CKImage* next = frames[size_t(m_frame + 1) % frames.size()].get();
    if (!next || next->GetWidth() != current->GetWidth() || next->GetHeight() != current->GetHeight())
        return current;
    // Linear cross-fade by the elapsed part of the frame.
    const unsigned t = unsigned(std::min(255, m_elapsed * 255 / std::max(1, Duration(m_frame))));
    if (m_blend.GetWidth() != current->GetWidth() || m_blend.GetHeight() != current->GetHeight())
        m_blend.Create(current->GetWidth(), current->GetHeight());
    const uint8_t* a = current->GetBits();
    const uint8_t* b = next->GetBits();
    uint8_t* out = m_blend.GetBits();
    // The weights add up to 255, so the result fits a byte: 200 and 100 with t = 51 give (40800 +
    // 5100) / 255 = 180.
    for (size_t i = 0, n = size_t(current->GetWidth()) * size_t(current->GetHeight()) * 4; i < n; ++i)
        out[i] = uint8_t((a[i] * (255 - t) + b[i] * t) / 255);
    m_blend.SetPremultiplied(current->HasTransparency() || next->HasTransparency());
    // One buffer serves all names, so the next blend overwrites this picture.
    return &m_blend;
    KMETHOD_END
}

void CKImageAnimationSet::Clear()
{
    Stop();
    m_animations.clear();
    m_durations.clear();
    m_frame = m_elapsed = m_loops = 0;
}
