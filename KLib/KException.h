#pragma once
#include "KErrorCodes.h"
#include "KXmlNode.h"
#include <cstdint>
#include <string>

// The one exception type of the system. Its error record is an "error" element whose
// "errorentry" children hold the chain of errors and the stack trace, oldest first.
class CKException
{
public:
    enum DescriptionFlags
    {
        DESC_ALL_ENTRIES = 1,
        DESC_STACKTRACE = 2,
        DESC_ERRORCODES = 4,
    };
    static constexpr int32_t EmbeddedRecordHResult = int32_t(0x80045D53);

    CKException();
    CKException(const std::wstring& description, int32_t code, const std::wstring& sourceFile, int sourceLine,
                const std::wstring& sourceFunction);
    // A COM error: its HRESULT, the error-info description, the standard message and the help file.
    CKException(int32_t hr, const std::wstring& description, const std::wstring& standardMessage,
                const std::wstring& helpFile);
    CKException(const CKException& other);
    CKException& operator=(const CKException& other);
    virtual ~CKException();

    // An entry for a platform failure: the system's message for the error number and its HRESULT.
    static CKException FromWin32(uint32_t error, const std::wstring& sourceFile, int sourceLine,
                                 const std::wstring& sourceFunction);

    // An entry for a runtime-library failure: its text for the error number, or "Undefined error.".
    static CKException FromRuntimeError(int error, const std::wstring& sourceFile, int sourceLine,
                                        const std::wstring& sourceFunction);

    CKException& AddEntry(const std::wstring& description, int32_t code);
    CKException& AddEntry(const std::wstring& description, int32_t code, const std::wstring& sourceFile,
                          int sourceLine, const std::wstring& sourceFunction);
    CKException& AddInfo(const std::wstring& label, const std::wstring& text);
    CKException& AddInfo(const std::wstring& label, int64_t number, bool hex);

    bool HasErrorCode(int32_t code, CKException* match = nullptr) const;
    bool HasFacility(int facility, CKException* match = nullptr) const;

    std::wstring GetDescription(int flags = 0) const;
    std::wstring GetFullDescription() const { return GetDescription(7); }
    std::wstring GetStackTrace() const;

    // The code of the last real (non stack) entry, 0 when there is none.
    int32_t GetLastErrorCode() const;
    const XmlNode& GetRecord() const { return m_record; }
    void Reset();
    bool IsEmpty() const { return m_record.GetChildCount() == 0; }

private:
    XmlNode* LastRealEntry() const;
    template <typename Pred> bool FindEntry(Pred pred, CKException* match) const;

    XmlNode m_record{L"error"};
};
