// The main of every test suite. GoogleTest prints a CKException that escapes a test as "Unknown C++
// exception" (it is no std::exception): here its error record is printed instead.
#include "KException.h"
#include "KFormat.h"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// The error record of the exception being handled; empty when that is no CKException.
std::string HandledRecord()
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return std::string();
    try
    {
        std::rethrow_exception(current);
    }
    catch (const CKException& e)
    {
        return KWideToUtf8(e.GetFullDescription());
    }
    catch (...)
    {
    }
    return std::string();
}

// Forwards everything to GoogleTest's own printer. GoogleTest reports an escaped exception from
// inside its catch block, so the exception is still at hand when the failure arrives here.
class CKExceptionPrinter : public testing::TestEventListener
{
public:
    explicit CKExceptionPrinter(testing::TestEventListener* printer) : m_printer(printer) {}

    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        const std::string record = result.file_name() == nullptr ? HandledRecord() : std::string();
        if (record.empty())
        {
            m_printer->OnTestPartResult(result);
            return;
        }
        std::string message = result.message();
        const std::string unknown = "Unknown C++ exception";
        if (message.compare(0, unknown.size(), unknown) == 0)
            message.replace(0, unknown.size(), "CKException");
        message += "\n" + record;
        m_printer->OnTestPartResult(
            testing::TestPartResult(result.type(), nullptr, result.line_number(), message.c_str()));
    }

    void OnTestProgramStart(const testing::UnitTest& u) override { m_printer->OnTestProgramStart(u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override
    {
        m_printer->OnTestIterationStart(u, i);
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override
    {
        m_printer->OnEnvironmentsSetUpStart(u);
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { m_printer->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const testing::TestSuite& s) override { m_printer->OnTestSuiteStart(s); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseStart(const testing::TestCase& s) override
    {
        m_printer->OnTestCaseStart(s);
    }
#endif
    void OnTestStart(const testing::TestInfo& t) override
    {
        m_printer->OnTestStart(t);
    }
    void OnTestDisabled(const testing::TestInfo& t) override
    {
        m_printer->OnTestDisabled(t);
    }
    void OnTestEnd(const testing::TestInfo& t) override
    {
        m_printer->OnTestEnd(t);
    }
    void OnTestSuiteEnd(const testing::TestSuite& s) override
    {
        m_printer->OnTestSuiteEnd(s);
    }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    void OnTestCaseEnd(const testing::TestCase& s) override
    {
        m_printer->OnTestCaseEnd(s);
    }
#endif
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override
    {
        m_printer->OnEnvironmentsTearDownStart(u);
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override
    {
        m_printer->OnEnvironmentsTearDownEnd(u);
    }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override
    {
        m_printer->OnTestIterationEnd(u, i);
    }
    void OnTestProgramEnd(const testing::UnitTest& u) override
    {
        m_printer->OnTestProgramEnd(u);
    }

private:
    std::unique_ptr<testing::TestEventListener> m_printer;
};

std::terminate_handler g_previousTerminate = nullptr;

// An exception that leaves a thread of a test ends the process: its record is printed first.
[[noreturn]] void TerminateWithRecord()
{
    const std::string record = HandledRecord();
    if (!record.empty())
    {
        std::fprintf(stderr, "CKException escaped a thread of the test:\n%s\n", record.c_str());
        std::fflush(stderr);
    }
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    if (testing::TestEventListener* printer = listeners.default_result_printer())
        listeners.Append(new CKExceptionPrinter(listeners.Release(printer)));
    g_previousTerminate = std::set_terminate(TerminateWithRecord);
    return RUN_ALL_TESTS();
}
