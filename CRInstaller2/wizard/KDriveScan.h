#pragma once
#include "KPoolWork.h"
#include <exception>
#include <memory>
#include <string>
#include <vector>

// The drives a program can be installed to: every removable or fixed drive whose volume can be
// read, and the program files' drive. Asking each volume for its label can take a while (an empty
// removable drive, a slow device), so the main window starts the scan when it is made and takes
// the result when its drive list is filled.
class CKDriveScan
{
public:
    struct Drive
    {
        wchar_t letter = 0;
        std::wstring text; // "C: label"
    };
    struct Result
    {
        std::vector<Drive> drives;
        wchar_t preferred = 0; // the program files' drive, upper case; 0 when unknown
    };

    CKDriveScan() = default;
    ~CKDriveScan();
    CKDriveScan(const CKDriveScan&) = delete;
    CKDriveScan& operator=(const CKDriveScan&) = delete;

    // Begins the scan on the thread pool.
    void Start();
    // The scan's result, waiting for it (or scanning now when none was started); raises what the
    // scan raised.
    Result Take();
    // The scan itself, on the calling thread.
    static Result Scan();

private:
    void Join() noexcept;

    std::unique_ptr<CKPoolWork> m_work;
    bool m_started = false;
    Result m_result;
    std::exception_ptr m_error;
};
