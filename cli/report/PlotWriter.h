#pragma once

#include "cli/scan/Job.h"

#include <set>
#include <string>

// Draws each analysed file as <stem>.png in one folder. A stem seen before in this run (in any
// letter case: some file systems do not tell them apart) is numbered, never drawn over. Each
// plot is written whole beside its name and then renamed, so no half-written PNG is left and
// no link is followed; a file already there is replaced only when asked to.
class PlotWriter
{
public:
    PlotWriter (std::string folderPath, bool replaceExisting) : folder (std::move (folderPath)), replace (replaceExisting) {}

    // The plot's path, or empty with the reason in error.
    std::string write (const Job& job, std::string& error);

private:
    std::string folder;
    bool replace;
    std::set<std::string> names; // lower case
};
