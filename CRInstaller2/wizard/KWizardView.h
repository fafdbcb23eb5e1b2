#pragma once

// The wizard's views, by the main dialog's numbering of its view slots.
enum class WizardView : int
{
    None = 0,
    Language = 1,
    Welcome = 2,
    Licence = 3,
    Nwa = 4,
    Selection = 5,
    Installing = 6,
};
