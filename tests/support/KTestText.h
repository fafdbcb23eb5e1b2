#pragma once
// Text helpers of the tests: quoting for command lines and XML, and editing a good text into a
// faulty one.
#include <string>

namespace ktest
{
// A command-line argument in double quotes.
std::wstring Quote(const std::wstring& argument);
// Text for an XML attribute value or element.
std::wstring XmlQuote(const std::wstring& text);
// The text with the first occurrence of from replaced. A test that edits text that is not there
// tests nothing: that fails the test.
std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to);
std::string Replace(std::string text, const std::string& from, const std::string& to);
} // namespace ktest
