/*
 * Carries the options of one XML parse or one XML write, with entity translation switched on and
 * the shared default table chosen unless the caller changes them.
 */
#pragma once
#include "KXmlEntityTable.h"
#include <string>

// Options of one parse; also receives the first error of that parse.
struct XmlParseSettings
{
    bool trimText = false;
    bool decodeEntities = true;
    const XmlEntityTable* entities = &XmlEntityTable::Default();

    bool errorOccurred = false;
    size_t errorPosition = 0;
    int errorCode = 0;
    std::wstring errorMessage;

    static XmlParseSettings Untrimmed() { return XmlParseSettings{}; }
    static XmlParseSettings Trimmed()
    {
        XmlParseSettings s;
        s.trimText = true;
        return s;
    }
};

struct XmlWriteSettings
{
    bool lineBreaks = true;
    bool encodeEntities = true;
    wchar_t quote = L'"';
    const XmlEntityTable* entities = &XmlEntityTable::Default();
    // Indentation of the element being written, in tabs; WriteTo raises it around children and
    // lowers it again.
    int depth = 0;
};
