#pragma once

// What the wizard does with the programs.
enum class InstallMode : int
{
    Install = 0,
    Uninstall = 1,
    Unspecified = 2,
};
