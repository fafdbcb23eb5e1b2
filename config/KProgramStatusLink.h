#pragma once

class CKProgramConfig;

// The record attached to a program configuration learns through this that the configuration is
// going away, so that neither of the two outlives the other with a dangling link.
class CKProgramStatusLink
{
public:
    virtual void ProgramConfigDestroyed(CKProgramConfig* program) noexcept = 0;

protected:
    ~CKProgramStatusLink() = default;
};
