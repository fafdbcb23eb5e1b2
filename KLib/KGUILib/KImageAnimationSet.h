#pragma once
#include "KImage.h"
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

// Named frame animations driven by a window's timer. While a frame is in progress and a timer step
// is set, GetImage gives the cross-fade of the current and the next frame.
class CKImageAnimationSet
{
public:
    static const UINT_PTR TimerId = 21;
    using Animation = std::vector<std::shared_ptr<const CKImage>>;

    // The frames of a name (created empty on first use).
    Animation& CreateAnim(const std::wstring& name);
    void SetDurations(std::vector<int> milliseconds) { m_durations = std::move(milliseconds); }
    void SetTimerStep(int milliseconds) { m_timerStep = milliseconds; }
    void SetLoopLimit(int loops) { m_loopLimit = loops; }
    void SetOwner(HWND owner) { m_owner = owner; }

    // Starts at the frame offset (0 the first) and starts the owner's timer.
    void Start(int initialOffset = 0);
    void Stop();
    // One timer tick: advances the time (or the frame), counts loops, restarts the timer and asks
    // the owner to redraw; stops at the loop limit.
    void Step();
    const CKImage* GetImage(const std::wstring& name);
    void Clear();

    int GetFrame() const { return m_frame; }
    int GetElapsed() const { return m_elapsed; }
    int GetLoops() const { return m_loops; }
    bool IsRunning() const { return m_running; }

private:
    int FrameCount() const;
    int Duration(int frame) const;

    std::map<std::wstring, Animation> m_animations;
    std::vector<int> m_durations;
    int m_timerStep = 0;
    int m_frame = 0;
    int m_elapsed = 0;
    int m_loops = 0;
    int m_loopLimit = 0;
    bool m_running = false;
    HWND m_owner = nullptr;
    CKImage m_blend;
};
