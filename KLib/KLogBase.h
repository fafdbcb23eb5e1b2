#pragma once
#include "KLogConfig.h"
#include <string>

// A target of the logger: the log file or the event log.
class CKLogBase
{
public:
    virtual void Init() = 0;
    virtual void Log(int level, const std::wstring& message) = 0;
    virtual void SetConfig(const CKLogConfig& config);
    // True when the target takes DEBUG messages or more.
    virtual bool IsDebuggingLevel() = 0;
    virtual ~CKLogBase() = default;

    const CKLogConfig& GetConfig() const { return m_config; }

protected:
    CKLogConfig m_config;
};
