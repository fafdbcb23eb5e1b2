#pragma once
#include <cstdint>
#include <string>

// Error codes shared across the system; the message is the description of the entry carrying the code.
enum KErrorCode : int
{
    KE_UNHANDLED = 1001,
    KE_STD_EXCEPTION = 1002,
    KE_CHAR_EXCEPTION = 1003,
    KE_WCHAR_EXCEPTION = 1004,
    KE_STACKTRACE = 1005,
    KE_UNDEFINED = 1006,
    KE_INVALID_PARAMETER = 1010,
    KE_BUFFER_TOO_SMALL = 1011,
    KE_NOT_INITIALIZED = 1013,
    KE_FILE_OPEN = 1016,
    KE_CREATE_DIRECTORY = 2001,
    KE_TIME_CONVERSION = 2002,
    KE_REG_OPEN_KEY = 2004,
    KE_PROCESS_NOT_STARTED = 2005,
    KE_FILE_NOT_OPEN = 2006,
    KE_ARRAY_NOT_LOCKED = 2007,
    KE_MOVE_FILE = 2008,
    KE_SHGETPATH = 2010,
    KE_GLOBALMEM_LOCK = 2011,
    KE_DELETE_FILE = 2012,
    KE_FILE_TIME = 2013,
    KE_REG_READ = 2014,
    KE_REG_WRITE = 2015,
    KE_REG_DELETE_KEY = 2019,
    KE_REG_DELETE_VALUE = 2020,
    KE_HTTP_CALLBACK = 24001,
    KE_NOT_CONNECTED = 24004,
    KE_URL_EMPTY = 24005,
    KE_HTTP = 24007,
    KE_PROXY_AUTHENTICATION = 24008,
    KE_SIGNATURE_ELEMENT_MISSING = 50001,
    KE_INVALID_SETUP_TYPE = 50002,
    KE_SIGNATURE_MISSING = 50004,
    KE_UPDATE_CONFIG_CORRUPTED = 50006,
    KE_INSTALL_FILES_MISSING = 50007,
};

// The fixed message of a code in the table; empty for codes outside it.
const wchar_t* KErrorMessage(int code);

// A Win32 error number as the code stored in a record: 0 and negative numbers as they are,
// others as their low 16 bits under the Win32 facility with the error bit.
int32_t KHResultFromWin32(int32_t error);

// The platform's message text for an error number (no inserts), trailing white space removed.
std::wstring FormatSystemMessage(int32_t error, uint16_t languageId = 0);
