/*
 * Keeps a copy of the configuration; a failed copy is reported, not thrown.
 */
#include "KLogBase.h"
#include "KLogGuard.h"

void CKLogBase::SetConfig(const CKLogConfig& config)
{
    KLOGGING_BEGIN(L"CKLogBase::SetConfig")
    m_config = config;
    KLOGGING_END
}
