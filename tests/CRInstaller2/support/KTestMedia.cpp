/*
 * Builds a complete small medium on disk and makes its folder the current directory until the
 * object is destroyed. A test passes either the good configuration or a text from Edited, which
 * changes a copy and leaves the constant alone. The current directory belongs to the whole
 * process, so media that overlap must be destroyed in reverse order of creation, or the wrong
 * folder is restored.
 */
#include "KTestMedia.h"
#include <stdexcept>
#include <windows.h>

namespace ktest
{
// Being a raw string, it holds single backslashes: a search text for Edited in an ordinary literal
// is written docs\\eula_en.txt.
const char* const GoodSetupConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<setupconfig>
  <languages>
    <language lang="en-uk" lang-name="English"/>
    <language lang="de" lang-name="Deutsch"/>
  </languages>
  <categories>
    <category id="apps">
      <resourceText lang="en-uk" text="Applications"/>
      <resourceText lang="de" text="Anwendungen"/>
    </category>
    <category id="drivers">
      <resourceText lang="en-uk" text="Drivers"/>
      <resourceText lang="de" text="Treiber"/>
    </category>
  </categories>
  <vendors>
    <vendor id="valdor">
      <resourceText lang="en-uk" text="Valdor"/>
      <resourceText lang="de" text="Valdor"/>
    </vendor>
  </vendors>
  <eulas>
    <eula lang="en-uk" path="docs\eula_en.txt"/>
    <eula lang="de" path="docs\eula_de.txt"/>
  </eulas>
  <nwas>
    <nwa lang="en-uk" path="docs\nwa_en.txt"/>
    <nwa lang="de" path="docs\nwa_de.txt"/>
  </nwas>
  <welcomes>
    <welcome lang="en-uk" path="docs\welcome_en.txt"/>
    <welcome lang="de" path="docs\welcome_de.txt"/>
  </welcomes>
  <programs>
    <program id="Suite" name="PC Suite" category="apps" vendor="valdor">
      <version-info version="7.1"/>
      <setup-prog lang="en-uk" path="setup\suite_en.msi" type="msi" ticks="30" installed-size="1000"/>
      <setup-prog lang="de" path="setup\suite_de.msi" type="msi" ticks="30" installed-size="1000"/>
      <resources>
        <resourceText id="name" lang="en-uk" text="PC Suite"/>
        <resourceText id="desc" lang="en-uk" text="Manage your phone."/>
        <resourceText id="name" lang="de" text="PC Suite"/>
        <resourceText id="desc" lang="de" text="Das Telefon verwalten."/>
        <resourceImage id="icon" path="suite.png"/>
        <resourceImage id="icon_installed" path="suite_inst.png"/>
      </resources>
      <dependencies>
        <depend-on id="driver"/>
      </dependencies>
    </program>
    <program id="Driver" name="Connectivity Driver" category="drivers" vendor="valdor" hidden="true">
      <version-info version="2.0"/>
      <setup-prog lang="en-uk" path="setup\driver.exe" type="exe" ticks="10" installed-size="200"/>
      <resources>
        <resourceText id="name" lang="en-uk" text="Driver"/>
        <resourceText id="desc" lang="en-uk" text="Connects the phone."/>
        <resourceText id="name" lang="de" text="Treiber"/>
        <resourceText id="desc" lang="de" text="Verbindet das Telefon."/>
        <resourceImage id="icon" path="driver.png"/>
        <resourceImage id="icon_installed" path="driver.png"/>
      </resources>
    </program>
  </programs>
</setupconfig>
)";

TestMedia::TestMedia(const std::string& setupConfig)
{
    for (const wchar_t* sub : {L"docs", L"setup", L"Resources"})
        CreateDirectoryW((m_dir / sub).c_str(), nullptr);
    // The list is fixed and follows the good configuration; a file that only an edited one names
    // must be written by the test. Image paths there carry no folder, but their files go into
    // Resources, so suite.png is Resources\suite.png.
    for (const wchar_t* file :
         {L"docs\\eula_en.txt", L"docs\\eula_de.txt", L"docs\\nwa_en.txt", L"docs\\nwa_de.txt",
          L"docs\\welcome_en.txt", L"docs\\welcome_de.txt", L"setup\\suite_en.msi", L"setup\\suite_de.msi",
          L"setup\\driver.exe", L"Resources\\suite.png", L"Resources\\suite_inst.png",
          L"Resources\\driver.png"})
        WriteBytes(m_dir / file, "x");
    WriteBytes(m_dir / L"SetupConfig.xml", setupConfig);
    WriteBytes(
        m_dir / L"SkinningConfig.xml",
        "<skin><strings><string id=\"ids-app-name\" lang=\"en-uk\" text=\"Cirrus\"/></strings></skin>");

    // Paths in a configuration are relative to the current directory, as on a medium.
    wchar_t current[MAX_PATH + 1] = {};
    GetCurrentDirectoryW(MAX_PATH + 1, current);
    m_previousDirectory = current;
    SetCurrentDirectoryW(m_dir.Path().c_str());
}

TestMedia::~TestMedia()
{
    // Runs before m_dir is destroyed, so the process has left the folder by then; Windows doesn't
    // remove a directory that is a process's current one.
    SetCurrentDirectoryW(m_previousDirectory.c_str());
}

std::string TestMedia::Edited(const std::string& from, const std::string& to)
{
    std::string text = GoodSetupConfig;
    size_t found = 0;
    // The search resumes behind the inserted text, so a replacement that contains from is not
    // matched again: 7.1 changed to 7.1.5 moves pos on by 5 and the loop ends.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size(), ++found)
        text.replace(pos, from.size(), to);
    // Without this, an edit that matches nothing would hand the test the good configuration
    // unchanged.
    if (found == 0)
        throw std::runtime_error("fixture text not found: " + from);
    return text;
}
} // namespace ktest
